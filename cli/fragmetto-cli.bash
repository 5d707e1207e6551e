# Bash completion of fragmetto-cli: its commands, the options of each, the units of a part size,
# folders after -d and file names elsewhere. Needs nothing but bash itself.

_fragmetto_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -n | -s | -d | -o | --count | --size | --folder | --output) ((i++)) ;;
            --) break ;;
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    case $prev in
        -n | --count)
            return
            ;;
        -s | --size)
            # The units, behind the number typed so far.
            if [[ $cur =~ ^([0-9]+([.,][0-9]*)?)[A-Za-z]*$ ]]; then
                local number=${BASH_REMATCH[1]}
                mapfile -t COMPREPLY < <(compgen -W "${number}B ${number}KB ${number}MB ${number}GB" -- "${cur^^}")
            fi
            return
            ;;
        -d | --folder)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        -o | --output)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'split join plan' -- "$cur")
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options='--quiet -q --help'
        case $command in
            split) options+=' --count -n --size -s --folder -d --checksum' ;;
            join) options+=' --output -o' ;;
            plan) options+=' --count -n --size -s' ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _fragmetto_cli fragmetto-cli
