# Sourced by the tests that hand a folder to another user (the servers and the compositor
# that refuse root run as nobody): reachable_tmp prints a temporary folder every user can
# enter. That is TMPDIR when every folder on its path lets others through, and /tmp
# otherwise: a private TMPDIR (a 0700 folder, as pam_tmpdir makes) would shut nobody out
# of the test's files.
reachable_tmp() {
    local top=${TMPDIR:-/tmp} walked=
    top=$(realpath -m -- "$top")
    local part
    local IFS=/
    for part in $top; do
        [[ -z $part ]] && continue
        walked+=/$part
        if [[ ! -d $walked ]] || (( ( 8#$(stat -c %a -- "$walked") & 1 ) == 0 )); then
            echo /tmp
            return
        fi
    done
    echo "${top:-/tmp}"
}
