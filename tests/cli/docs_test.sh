#!/bin/bash
# The manual page of fragmetto-cli renders without a warning and gives apropos its name line; the
# bash completion offers the commands, the options of a command, the units and the files.
#
#   docs_test.sh CLI_FOLDER     (the folder holding fragmetto-cli.1 and fragmetto-cli.bash)
set -uo pipefail
folder=$(cd "$1" && pwd) || exit 1
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- The manual page ---------------------------------------------------------------------------
if command -v man >/dev/null && command -v lexgrog >/dev/null; then
    for locale in C C.UTF-8; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$folder/fragmetto-cli.1" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "man warns under $locale: $warnings"
    done
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$folder/fragmetto-cli.1" 2>/dev/null)
    for heading in NAZWA SKŁADNIA OPIS OPCJE 'STATUS ZAKOŃCZENIA' PRZYKŁADY PLIKI 'ZOBACZ TAKŻE'; do
        grep -q "^$heading\$" <<<"$rendered" || fail "no section $heading"
    done
    name=$(lexgrog "$folder/fragmetto-cli.1")
    [[ $name == *'"fragmetto-cli - dzieli plik na numerowane części i łączy pliki z powrotem"' ]] ||
        fail "lexgrog reads no name line: $name"
else
    echo "man or lexgrog missing: the manual page is not checked"
    skipped=1
fi

# --- The completion ----------------------------------------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/parts"
touch "$work/film.avi" "$work/film.avi.001"

# Completes the words of a line in $work, the last word being the one completed.
complete_line() {
    (
        cd "$work" || exit 1
        # shellcheck source=/dev/null
        source "$folder/fragmetto-cli.bash"
        read -ra COMP_WORDS <<<"$1"
        [[ $1 == *' ' ]] && COMP_WORDS+=('')
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _fragmetto_cli 2>/dev/null
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    )
}

expect() {
    local got
    got=$(complete_line "$1")
    [[ $got == "$2" ]] || fail "completing '$1': got '$got', expected '$2'"
}

expect 'fragmetto-cli ' 'join plan split '
expect 'fragmetto-cli sp' 'split '
expect 'fragmetto-cli --' '--help --version '
expect 'fragmetto-cli split film.avi --c' '--checksum --count '
expect 'fragmetto-cli join --' '--help --output --quiet '
expect 'fragmetto-cli plan film.avi -s 700' '700B 700GB 700KB 700MB '
expect 'fragmetto-cli split film.avi -s 1,5m' '1,5MB '
expect 'fragmetto-cli split film.avi -d ' 'parts '
expect 'fragmetto-cli join film' 'film.avi film.avi.001 '
expect 'fragmetto-cli split -q film.avi -n ' ''

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
((${skipped:-0})) && exit 77
exit 0
