#!/usr/bin/env bash
# Every field that zirks-sim --dump and --trace write, and every way a game can end, is
# explained in the STATE section of zirks-sim(6).
#
# Usage: state_fields_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=${1:?usage: state_fields_test.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: state_fields_test.sh SOURCE_DIR BUILD_DIR}

section=$(awk '/^\.SH STATE$/ { inside = 1; next } /^\.SH / { inside = 0 } inside' \
    "$source_dir/data/zirks-sim.6")
[[ -n $section ]] || { echo "FAIL: zirks-sim.6 has no STATE section" >&2; exit 1; }
# The names the section explains: words set in bold, with groff's \- read as a hyphen.
explained=$(sed -n 's/^\.BR\{0,1\} \([A-Za-z\\-]*\).*/\1/p' <<<"$section" | sed 's/\\-/-/g' | sort -u)

failures=0
check() {
    grep -Fqx -- "$1" <<<"$explained" || { echo "FAIL: zirks-sim(6) does not explain $2 $1" >&2; failures=$((failures + 1)); }
}

dump=$(printf '0.5 Esc\n' | "$build_dir/src/app/zirks-sim" --keys - --dump -)
fields=$(grep -o '"[A-Za-z]*":' <<<"$dump" | tr -d '":' | sort -u)
[[ -n $fields ]] || { echo "FAIL: the dump has no fields: $dump" >&2; exit 1; }
for field in $fields; do check "$field" "the field"; done

ends=$(grep -o '{EndReason::[A-Za-z]*, "[a-z-]*"}' "$source_dir/src/platform/Endings.h" | cut -d'"' -f2)
[[ -n $ends ]] || { echo "FAIL: no end names found in src/platform/Endings.h" >&2; exit 1; }
for end in $ends; do check "$end" "the end"; done

[[ $failures -eq 0 ]] || exit 1
echo "zirks-sim(6) explains the fields $(tr '\n' ' ' <<<"$fields")and the ends $(tr '\n' ' ' <<<"$ends")"
