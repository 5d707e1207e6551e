# Bash completion of fragmetto-cli: its commands, the options of each, the units behind a part
# size, folders after -d and file names elsewhere, also in the --option=value form. Needs nothing
# but bash itself.

# The values of option $1 that begin with $2, in COMPREPLY.
_fragmetto_cli_values()
{
    local option=$1 value=$2
    case $option in
        -s | -b | --size)
            # The names of media, and the units behind the number typed so far, whatever the
            # letter case typed.
            local medium
            for medium in fat32 cd dvd dvd-dl bd fit; do
                [[ $medium == "${value,,}"* ]] && COMPREPLY+=("$medium")
            done
            if [[ $value =~ ^([0-9]+([.,][0-9]*)?)([A-Za-z]*)$ ]]; then
                local number=${BASH_REMATCH[1]} typed=${BASH_REMATCH[3],,} unit
                for unit in B K M G T KiB MiB GiB TiB kB KB MB GB TB; do
                    [[ ${unit,,} == "$typed"* ]] && COMPREPLY+=("$number$unit")
                done
            fi
            ;;
        -d | --folder)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$value")
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$value")
            ;;
    esac
}

_fragmetto_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -n | -s | -b | -d | -o | --count | --size | --folder | --output | --name) ((i++)) ;;
            =) ((i++)) ;;  # the value of an --option=value that bash split at "="
            --) break ;;
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    # --option=value as one word, or as bash splits it at "=": "--option" "=" "value".
    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*}
        _fragmetto_cli_values "$option" "${cur#*=}"
        COMPREPLY=("${COMPREPLY[@]/#/$option=}")
        return
    fi
    if [[ $cur == = ]]; then
        _fragmetto_cli_values "$prev" ''
        return
    fi
    if [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
        _fragmetto_cli_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur"
        return
    fi
    case $prev in
        -n | --count | --name | --recovery) return ;;
        -s | -b | --size | -d | --folder | -o | --output)
            _fragmetto_cli_values "$prev" "$cur"
            return
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'split join plan verify repair' -- "$cur")
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options='--quiet -q --verbose -v --help'
        case $command in
            split) options+=' --count -n --size -s -b --folder -d --name --checksum --recovery' ;;
            join) options+=' --output -o --no-verify --require-checksum' ;;
            plan) options+=' --count -n --size -s -b --folder -d --json' ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _fragmetto_cli fragmetto-cli
