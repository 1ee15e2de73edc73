#!/usr/bin/env bash
# The board's .deb from a build tree: checked with lintian, unpacked into a temporary root
# as dpkg would install it, its files, its conffile, its manual page and its settings
# file against the program's own options, its systemd unit checked by systemd-analyze
# (its sandbox too), and the installed program started from the unit's ExecStart line on
# a state folder of the test's own: it must serve /healthz on loopback, from the database
# its settings name, and stop on SIGTERM with status 0.
#
# Usage: board_install_test.sh BUILD_DIR
set -euo pipefail

build_dir=${1:?usage: board_install_test.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/board/servers.sh"
servers_begin
work=$servers_tmp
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
cpack --config "$build_dir/CPackBoardConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.out" 2>&1 ||
    { cat "$work/cpack.out" >&2; fail "cpack"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

echo "== lintian"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps test)"
lintian_status=0
lintian --fail-on error,warning --info "$deb" >"$work/lintian.out" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.out" || true
[[ $lintian_status -eq 0 ]] || fail "lintian exited $lintian_status"

echo "== control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == zirks-board ]] || fault "Package is '$(field Package)', want zirks-board"
[[ $(basename "$deb") == "zirks-board_$(field Version)_$(field Architecture).deb" ]] ||
    fault "the package's file is $(basename "$deb")"
depended=$(field Depends | tr ',' '\n' | awk '{print $1}')
for package in libc6 libstdc++6 libsqlite3-0 libssl3; do
    grep -Fqx "$package" <<<"$depended" || fault "Depends lacks $package"
done
grep -q '^lib.*pqxx' <<<"$depended" || fault "Depends lacks libpqxx"
# The settings are the administrator's: an upgrade keeps their changes.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles" ||
    fault "the package has no conffiles"
[[ $(cat "$work/conffiles") == /etc/zirks-board/zirks-board.conf ]] ||
    fault "conffiles is '$(cat "$work/conffiles")'"

echo "== unpacking into a temporary root"
root=$work/root
dpkg-deb -x "$deb" "$root"
unit=$root/usr/lib/systemd/system/zirks-board.service
settings=$root/etc/zirks-board/zirks-board.conf
program=$root/usr/bin/zirks-board
expected=(
    etc/zirks-board/zirks-board.conf
    usr/bin/zirks-board
    usr/lib/systemd/system/zirks-board.service
    usr/share/man/man1/zirks-board.1.gz
    usr/share/doc/zirks-board/changelog.gz
    usr/share/doc/zirks-board/copyright
)
for path in "${expected[@]}"; do
    [[ -f $root/$path ]] || fault "missing /$path"
done
while IFS= read -r path; do
    found=0
    for want in "${expected[@]}"; do [[ $path == "$want" ]] && found=1; done
    [[ $found == 1 ]] || fault "unexpected file /$path"
done < <(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[[ -x $program ]] || fail "/usr/bin/zirks-board is not executable"

echo "== the manual page and the settings file against the program"
manual=$work/zirks-board.1
zcat "$root/usr/share/man/man1/zirks-board.1.gz" >"$manual"
warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1) || fault "groff failed on zirks-board.1"
[[ -z $warnings ]] || fault "groff warns on zirks-board.1: $warnings"
grep -q '@PROJECT_VERSION@' "$manual" && fault "zirks-board.1 still has a placeholder"
# The page as a reader sees it, hyphens and all, one word a line to look names up in.
groff -man -Tascii -rHY=0 -rLL=200n "$manual" 2>/dev/null | col -bx >"$work/manual.txt"
commands=$("$program" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF {print $1}')
[[ -n $commands ]] || fault "zirks-board --help lists no commands"
for command in $commands; do
    grep -Eq "zirks-board $command( |$)" "$work/manual.txt" ||
        fault "zirks-board(1) does not show the command $command"
    for option in $("$program" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        [[ $option == --help ]] && continue
        grep -Fq -- "$option" "$work/manual.txt" ||
            fault "zirks-board(1) does not explain $command $option"
        # Every option of serve and verify is a setting the shipped file shows.
        if [[ ($command == serve || $command == verify) && $option != --config ]]; then
            grep -Eq "^#? ?${option#--} = " "$settings" ||
                fault "zirks-board.conf does not show the setting ${option#--}"
        fi
    done
done

echo "== the systemd unit"
command -v systemd-analyze >/dev/null || fail "systemd-analyze is not installed (scripts/deps test)"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == "/usr/bin/zirks-board serve --config /etc/zirks-board/zirks-board.conf" ]] ||
    fault "ExecStart is '$exec_start'"
# The sandbox, setting by setting.
wanted_settings=(
    DynamicUser=yes
    StateDirectory=zirks-board
    NoNewPrivileges=yes
    PrivateTmp=yes
    PrivateDevices=yes
    ProtectSystem=strict
    ProtectHome=yes
    ProtectKernelTunables=yes
    ProtectKernelModules=yes
    ProtectKernelLogs=yes
    ProtectControlGroups=yes
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"
    SystemCallFilter=@system-service
    CapabilityBoundingSet=
    WantedBy=multi-user.target
)
for setting in "${wanted_settings[@]}"; do
    grep -Fqx -- "$setting" "$unit" || fault "the unit lacks $setting"
done
# Nothing writable outside the state folder: no ReadWritePaths and the like.
grep -En '^(ReadWritePaths|ReadWriteDirectories|BindPaths)=' "$unit" &&
    fault "the unit makes more than its state folder writable"
# systemd-analyze reads the unit as systemd would, and looks for the program ExecStart
# names and the manual page Documentation names: a copy of the unit points at the
# unpacked program, and MANPATH at the unpacked pages. Its complaints are warnings (the
# status stays 0), so any message at all is a fault.
mkdir "$work/unit"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/unit/zirks-board.service"
analyze_status=0
MANPATH=$root/usr/share/man systemd-analyze verify "$work/unit/zirks-board.service" \
    >"$work/verify.out" 2>&1 || analyze_status=$?
[[ $analyze_status -eq 0 && ! -s $work/verify.out ]] ||
    fault "systemd-analyze verify (status $analyze_status): $(cat "$work/verify.out")"
# systemd's own measure of the sandbox, from 0 (shut in) to 10 (open to everything); the
# threshold is on a scale of 0 to 100.
if ! systemd-analyze security --offline=yes --threshold=20 "$work/unit/zirks-board.service" \
    >"$work/security.out" 2>&1; then
    grep -F 'Overall exposure' "$work/security.out" >&2 || cat "$work/security.out" >&2
    fault "systemd-analyze security rates the sandbox above 2"
fi

[[ $failures -eq 0 ]] || fail "$failures failure(s) in the package"

echo "== the installed program, started as its unit starts it"
# The unit's command line with the unpacked program and a copy of the installed settings
# whose state folder is the test's own; the copy listens on a free loopback port.
state=$work/state
mkdir "$state"
sed "s|/var/lib/zirks-board|$state|g" "$settings" >"$work/zirks-board.conf"
echo 'listen = 127.0.0.1:0' >>"$work/zirks-board.conf"
command_line=${exec_start//\/usr\/bin\/zirks-board/$program}
command_line=${command_line//\/etc\/zirks-board\/zirks-board.conf/$work/zirks-board.conf}
read -r -a started <<<"$command_line"
# As the unit's own user would be, not root: the state folder is all it owns.
servers_give "$state" "$work/zirks-board.conf"
"${servers_as[@]}" "${started[@]}" >"$work/serve.log" 2>&1 &
serve_pid=$!
servers_track "$serve_pid" "the installed zirks-board"
serving='serving http://127\.0\.0\.1:[0-9]*/'
said_address() {
    grep -q "$serving" "$work/serve.log" 2>/dev/null && return 0
    servers_gone "$serve_pid" && return 2
    return 1
}
servers_wait 60 "the installed zirks-board to say its address" said_address ||
    fail "the installed zirks-board did not start"
address=$(grep -o -m1 "$serving" "$work/serve.log")
address=${address#serving }
health=$(curl -fsS --max-time 30 "${address}healthz") || fail "GET /healthz failed"
[[ $(jq -r .ok <<<"$health") == true ]] || fail "GET /healthz answered $health"
[[ -f $state/board.sqlite ]] || fail "the board is not kept where its settings say"
kill -TERM "$serve_pid"
ended() { servers_gone "$serve_pid"; }
servers_wait 60 "the installed zirks-board to stop on SIGTERM" ended ||
    fail "the installed zirks-board did not stop on SIGTERM"
serve_status=0
wait "$serve_pid" || serve_status=$?
[[ $serve_status -eq 0 ]] || fail "the installed zirks-board exited $serve_status on SIGTERM"
echo "the installed zirks-board served ${address}healthz and stopped on SIGTERM"
