#!/usr/bin/env bash
# The browser edition's size: every file of the static site as served and gzipped (-9),
# the whole site, and the program's .wasm and .js together, against the limits the page
# is held to (the whole site at most 450 KB, .wasm + .js at most 200 KB gzipped). Exits 1
# when either is exceeded, so the browser tests hold the site to them.
#
# Usage: bench/web_size.sh [SITE_DIR]   (default build/web/site; build it with
#   cmake --preset web && cmake --build --preset web)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
site=${1:-$source_dir/build/web/site}
[[ -f $site/index.html && -f $site/zirks.wasm && -f $site/zirks.js ]] || {
    echo "no site built in $site; build it first:" >&2
    echo "  cmake --preset web && cmake --build --preset web" >&2
    exit 2
}

kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1000 }'; }
total=0
total_gz=0
program_gz=0
printf '%-12s %12s %12s\n' file bytes gzipped
while IFS= read -r -d '' file; do
    name=${file#"$site"/}
    bytes=$(stat -c %s "$file")
    gz=$(gzip -9 -n -c "$file" | wc -c)
    printf '%-12s %12s %12s\n' "$name" "$(kb "$bytes")" "$(kb "$gz")"
    total=$((total + bytes))
    total_gz=$((total_gz + gz))
    [[ $name == zirks.wasm || $name == zirks.js ]] && program_gz=$((program_gz + gz))
done < <(find "$site" -type f -print0 | sort -z)
printf '%-12s %12s %12s\n' "site" "$(kb "$total")" "$(kb "$total_gz")"
echo "whole site: $(kb "$total") (limit 450 KB)"
echo ".wasm + .js gzipped: $(kb "$program_gz") (limit 200 KB)"
site_limit=450000
program_limit=200000
((total <= site_limit)) || { echo "the whole site is over its limit" >&2; exit 1; }
((program_gz <= program_limit)) || { echo ".wasm + .js gzipped are over their limit" >&2; exit 1; }
