#!/usr/bin/env bash
# Builds the .deb from a build tree, checks it with lintian, unpacks it into a temporary
# root as dpkg would install it, checks what a player's desktop and a software centre need
# is there, and plays the installed program: it must open its window under Xvfb and end
# with Escape (the game's, then the end panel's), status 0.
#
# Usage: install_test.sh BUILD_DIR PICTURE X11_PROBE
set -euo pipefail

build_dir=${1:?usage: install_test.sh BUILD_DIR PICTURE X11_PROBE}
picture=${2:?usage: install_test.sh BUILD_DIR PICTURE X11_PROBE}
x11_probe=${3:?usage: install_test.sh BUILD_DIR PICTURE X11_PROBE}
wayland_keys=none
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The private X server, $work and their cleaning up, as in the window tests.
source "$source_dir/tests/app/window_session.sh"
# Whatever the tools leave in the temporary folder (lintian leaves files of its own there
# each run) goes with $work.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"

# Every fault of the package is told before the test fails on them.
failures=0
fault() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== building the package"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

echo "== lintian"
# Errors and warnings both fail: each names something Debian's policy asks of the package.
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/deps test)" >&2; exit 1; }
lintian_status=0
lintian --fail-on error,warning --info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[[ $lintian_status -eq 0 ]] || { echo "FAIL: lintian exited $lintian_status" >&2; exit 1; }

echo "== control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == zirks ]] || fault "Package is '$(field Package)', want zirks"
[[ $(field Section) == games ]] || fault "Section is '$(field Section)', want games"
depends=$(field Depends)
echo "Depends: $depends"
# The runtime libraries the programs link, found by dpkg-shlibdeps.
depended=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
libraries=(libc6 libstdc++6 libsdl2-2.0-0 libpng16-16)
# A build without X11 (ZIRKS_X11=OFF) links no X library of its own.
grep -qx 'ZIRKS_X11:BOOL=ON' "$build_dir/CMakeCache.txt" && libraries+=(libx11-6)
for package in "${libraries[@]}"; do
    grep -Fqx "$package" <<<"$depended" || fault "Depends lacks $package"
done

echo "== unpacking into a temporary root"
root=$work/root
dpkg-deb -x "$deb" "$root"
app_id=org.example.zirks
expected=(
    usr/games/zirks
    usr/games/zirks-sim
    usr/share/applications/$app_id.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/man/man6/zirks.6.gz
    usr/share/man/man6/zirks-sim.6.gz
    usr/share/doc/zirks/README.md
    usr/share/doc/zirks/docs/screenshot.png
    usr/share/doc/zirks/changelog.gz
    usr/share/doc/zirks/copyright
)
for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/zirks.png")
done
for path in "${expected[@]}"; do
    [[ -f $root/$path ]] || fault "missing /$path"
done
# Everything the package holds is under /usr and was expected; nothing else crept in.
while IFS= read -r path; do
    found=0
    for want in "${expected[@]}"; do [[ $path == "$want" ]] && found=1; done
    [[ $found == 1 ]] || fault "unexpected file /$path"
done < <(cd "$root" && find . -type f | sed 's|^\./||' | sort)

for program in zirks zirks-sim; do
    [[ -x $root/usr/games/$program ]] || fault "/usr/games/$program is not executable"
done

for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/zirks.png
    [[ -f $icon ]] || continue
    description=$(file -b "$icon")
    [[ $description == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
        fault "icon $size: $description"
done

desktop=$root/usr/share/applications/$app_id.desktop
if [[ -f $desktop ]]; then
    grep -qx 'Categories=Game;LogicGame;' "$desktop" || fault "desktop entry categories"
    grep -qx 'Exec=zirks' "$desktop" || fault "desktop entry Exec"
    grep -qx 'Icon=zirks' "$desktop" || fault "desktop entry Icon"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fault "desktop-file-validate"
    fi
fi

echo "== AppStream metadata"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
if [[ -f $metainfo ]]; then
    # Offline: the validator must not reach out to check addresses.
    appstreamcli validate --no-net --pedantic "$metainfo" || fault "appstreamcli validate"
    grep -Fq "<id>$app_id</id>" "$metainfo" || fault "the metainfo id is not $app_id"
    grep -Fq "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fault "the metainfo does not launch $app_id.desktop"
    newest_release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
    [[ $newest_release == "$(field Version)" ]] ||
        fault "the newest AppStream release is '$newest_release', the package is $(field Version)"
fi

echo "== changelog and copyright"
changelog=$root/usr/share/doc/zirks/changelog.gz
if [[ -f $changelog ]]; then
    zcat "$changelog" >"$work/changelog"
    newest_entry=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
    [[ $newest_entry == "$(field Version)" ]] ||
        fault "the newest changelog entry is '$newest_entry', the package is $(field Version)"
fi
copyright=$root/usr/share/doc/zirks/copyright
if [[ -f $copyright ]]; then
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fault "copyright is not in the machine-readable format"
    # The licence text in the package is the one in LICENSE, word for word.
    sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
    sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | diff -u - "$work/licence" ||
        fault "the licence in copyright differs from LICENSE"
fi

for page in zirks zirks-sim; do
    manual=$root/usr/share/man/man6/$page.6.gz
    [[ -f $manual ]] || continue
    warnings=$(zcat "$manual" | groff -man -Tutf8 -ww -z 2>&1) || fault "groff failed on $page.6"
    [[ -z $warnings ]] || fault "groff warns on $page.6: $warnings"
    zcat "$manual" | grep -q '@PROJECT_VERSION@' && fault "$page.6 still has a placeholder"
done

[[ $failures -eq 0 ]] || { echo "$failures failure(s) in the package" >&2; exit 1; }

echo "== the installed simulator"
"$root/usr/games/zirks-sim" --version
printf '0.5 Esc\n' >"$work/esc.keys"
"$root/usr/games/zirks-sim" --keys "$work/esc.keys" --max-seconds 10 ||
    { echo "FAIL: installed zirks-sim exited $?" >&2; exit 1; }

echo "== the installed game under Xvfb"
# A build without X11 makes no probe to find the window and read its picture with.
[[ -x $x11_probe ]] || { echo "no X11 probe in this build: the installed game is not played: skipped"; exit 77; }
session_start x11 960x720
zirks=$root/usr/games/zirks
# In a sanitizer build, the X and D-Bus client libraries SDL loads keep small allocations
# to the end of the process, which LeakSanitizer would count against the game.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
start_zirks
# Each Escape once the window shows the game has come to where it takes it.
expect_colours "the installed zirks shows the start-up screen" "${start_up[@]}"
press Escape
expect_colours "Escape shows the end panel" "${panel[@]}"
press Escape
expect_exit 0 "Escape on the end panel of the installed zirks"
