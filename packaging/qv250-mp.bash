# bash completion for qv250-mp                             -*- shell-script -*-
_qv250_mp() {
    # Plain bash: no helper of the bash-completion package is needed.
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local words=("${COMP_WORDS[@]}") cword=$COMP_CWORD

    local globals="--workdir --user-station --sim --sim-default --time-scale --sim-state"
    globals+=" --progress --format --headless --help --version"
    local commands="scan run erase-all relink-all safe-removal-all clean-port dump"
    commands+=" reset-record report set-password init profile"
    commands+=" release releases trace line-view"

    case $prev in
        --workdir | --sim-state)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --sim | --html)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --from)
            # A file for profile new, a date for report.
            [[ " ${words[*]} " == *" profile "* ]] && mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W "human lines json" -- "$cur")
            return
            ;;
        --modes)
            mapfile -t COMPREPLY < <(compgen -W "MP SATA PATA35 PATA25 MP,SATA" -- "$cur")
            return
            ;;
        --slots)
            # profile check counts devices; the others take the page's slot count.
            local counts="1 2 4 8"
            [[ " ${words[*]} " == *" profile "* ]] && counts="1 2 3 4 5 6 7 8"
            mapfile -t COMPREPLY < <(compgen -W "$counts" -- "$cur")
            return
            ;;
        --time-scale | --deselect | --barcode | --to | --note | --show | --listen | --service | --url)
            return
            ;;
    esac

    # The command word, if one was typed already.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        if [[ " $commands " == *" ${words[i]} "* ]]; then
            command=${words[i]}
            break
        fi
    done

    case $command in
        "")
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "$globals" -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
            fi
            ;;
        run)
            mapfile -t COMPREPLY < <(compgen -W "--modes --slots --deselect --barcode --help" -- "$cur")
            ;;
        erase-all | relink-all | safe-removal-all)
            mapfile -t COMPREPLY < <(compgen -W "--slots --help" -- "$cur")
            ;;
        dump)
            mapfile -t COMPREPLY < <(compgen -W "--slots --help" -- "$cur")
            ;;
        report)
            mapfile -t COMPREPLY < <(compgen -W "--from --to --html --db --help" -- "$cur")
            ;;
        init)
            mapfile -t COMPREPLY < <(compgen -W "--demo --workdir --help" -- "$cur")
            ;;
        line-view)
            mapfile -t COMPREPLY < <(compgen -W "--listen --service --url --help" -- "$cur")
            ;;
        profile | release | releases)
            if [[ $command == profile ]] && ((cword == i + 1)); then
                mapfile -t COMPREPLY < <(compgen -W "new check show" -- "$cur")
            elif [[ $command == release && $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--note --show --help" -- "$cur")
            elif [[ $command == releases && $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--help" -- "$cur")
            elif [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--qc --from --slots --workdir --help" -- "$cur")
            else
                # Profile names: the .ini files of the working directory's Profile/.
                local dir=. j
                for ((j = 1; j < cword; j++)); do
                    [[ ${words[j]} == --workdir ]] && dir=${words[j + 1]}
                done
                local folder="$dir/Profile"
                [[ " ${words[*]} " == *" --qc "* ]] && folder="$dir/QC Profile"
                mapfile -t COMPREPLY < <(cd "$folder" 2>/dev/null &&
                    compgen -f -X '!*.ini' -- "$cur" | sed 's/\.ini$//')
            fi
            ;;
        *)
            mapfile -t COMPREPLY < <(compgen -W "--help" -- "$cur")
            ;;
    esac
} &&
    complete -F _qv250_mp qv250-mp
