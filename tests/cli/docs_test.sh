#!/bin/bash
# The manual pages of fragmetto-cli, English (fragmetto-cli.1) and Polish (fragmetto-cli.pl.1),
# render without a warning, give apropos their name lines and describe the same options in as many
# sections; the bash completion offers the commands, the options of a command, the units and the
# files, also in the --option=value form, whether bash hands that over as one word or split at "=".
#
#   docs_test.sh CLI_FOLDER     (the folder holding the manual pages and fragmetto-cli.bash)
set -uo pipefail
folder=$(cd "$1" && pwd) || exit 1
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- The manual pages --------------------------------------------------------------------------
if command -v man >/dev/null && command -v lexgrog >/dev/null; then
    check_manual() {  # FILE NAME-LINE HEADING...
        local file=$folder/$1 name=$2 locale warnings rendered heading
        shift 2
        for locale in C C.UTF-8; do
            warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
            [[ -z $warnings ]] || fail "man warns on $(basename "$file") under $locale: $warnings"
        done
        rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)
        for heading; do
            grep -q "^$heading\$" <<<"$rendered" || fail "$(basename "$file") has no section $heading"
        done
        [[ $(lexgrog "$file") == *"\"$name\"" ]] || fail "lexgrog reads no name line in $(basename "$file"): $(lexgrog "$file")"
    }
    check_manual fragmetto-cli.1 'fragmetto-cli - split a file into numbered parts and join files back' \
        NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' ENVIRONMENT FILES EXAMPLES 'SEE ALSO'
    check_manual fragmetto-cli.pl.1 'fragmetto-cli - dzieli plik na numerowane części i łączy pliki z powrotem' \
        NAZWA SKŁADNIA OPIS POLECENIA OPCJE 'STATUS ZAKOŃCZENIA' ŚRODOWISKO PLIKI PRZYKŁADY 'ZOBACZ TAKŻE'
    # One manual in two languages: the same long options and as many sections.
    options() { grep -o '\\-\\-[a-z][a-z\\-]*' "$folder/$1" | sed 's/\\//g' | LC_ALL=C sort -u | tr '\n' ' '; }
    [[ $(options fragmetto-cli.1) == "$(options fragmetto-cli.pl.1)" ]] ||
        fail "the manuals name different options: '$(options fragmetto-cli.1)' and '$(options fragmetto-cli.pl.1)'"
    [[ $(grep -c '^\.SH' "$folder/fragmetto-cli.1") == "$(grep -c '^\.SH' "$folder/fragmetto-cli.pl.1")" ]] ||
        fail "the manuals have different numbers of sections"
else
    echo "man or lexgrog missing: the manual pages are not checked"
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
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "
    )
}

expect() {
    local got
    got=$(complete_line "$1")
    [[ $got == "$2" ]] || fail "completing '$1': got '$got', expected '$2'"
}

expect 'fragmetto-cli ' 'join plan repair split verify '
expect 'fragmetto-cli v' 'verify '
expect 'fragmetto-cli verify film.avi.001 --' '--help --quiet --verbose '
expect 'fragmetto-cli verify film' 'film.avi film.avi.001 '
expect 'fragmetto-cli sp' 'split '
expect 'fragmetto-cli --' '--help --version '
expect 'fragmetto-cli split film.avi --c' '--checksum --count '
expect 'fragmetto-cli join --' '--help --no-verify --output --quiet --require-checksum --verbose '
expect 'fragmetto-cli plan film.avi --' '--count --folder --help --json --quiet --size --verbose '
expect 'fragmetto-cli split - --n' '--name '
expect 'fragmetto-cli plan film.avi -s 700' '700B 700G 700GB 700GiB 700K 700KB 700KiB 700M 700MB 700MiB 700T 700TB 700TiB 700kB '
expect 'fragmetto-cli split film.avi -s 1,5m' '1,5M 1,5MB 1,5MiB '
expect 'fragmetto-cli split film.avi -s 4.7GB' '4.7GB '
# -b, split's spelling of -s, completes alike.
expect 'fragmetto-cli split film.avi -b 1,5m' '1,5M 1,5MB 1,5MiB '
expect 'fragmetto-cli split film.avi -b 1M -d ' 'parts '
expect 'fragmetto-cli split film.avi -d ' 'parts '
expect 'fragmetto-cli join film' 'film.avi film.avi.001 '
expect 'fragmetto-cli split -q film.avi -n ' ''
expect 'fragmetto-cli split - --name ' ''
# --option=value as one word, and as bash splits it at "=" (COMP_WORDBREAKS holds "=").
expect 'fragmetto-cli plan film.avi --size=2Ki' '--size=2KiB '
expect 'fragmetto-cli plan film.avi --size = 2Ki' '2KiB '
expect 'fragmetto-cli split film.avi --folder=p' '--folder=parts '
expect 'fragmetto-cli split film.avi --folder =' 'parts '
expect 'fragmetto-cli join film.avi.001 --output=film.avi.0' '--output=film.avi.001 '
expect 'fragmetto-cli split film.avi --count=' ''
expect 'fragmetto-cli split film.avi --size = 1M -d ' 'parts '
expect 'fragmetto-cli split --size = 1M film' 'film.avi film.avi.001 ' 

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
((${skipped:-0})) && exit 77
exit 0
