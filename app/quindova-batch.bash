# Bash completion for quindova-batch: its options, the values of --case, --accept and --set,
# and profiles (*.profile files, and folders to reach them).

# The long and short options that `$1 --help` lists under OPTIONS, read from the program
# itself so that a new option completes without a change here.
_quindova_batch_options() {
    LC_ALL=C "$1" --help 2>/dev/null | awk '
        /^OPTIONS$/ { inside = 1; next }
        /^[^ ]/ { inside = 0 }
        inside && match($0, /^ +-/) && RLENGTH <= 7 {
            sub(/^ +/, ""); sub(/  .*/, "")
            n = split($0, words, /[ ,|]+/)
            for (i = 1; i <= n; i++) if (words[i] ~ /^-/) print words[i]
        }'
}

_quindova_batch() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --case)
            COMPREPLY=($(compgen -W 'none upper lower title -1 0 1 2 3' -- "$cur"))
            return
            ;;
        --accept)
            COMPREPLY=($(compgen -W 'any none hidden system read-only archive' -- "$cur"))
            return
            ;;
        --set)
            COMPREPLY=($(compgen -W 'none hidden system read-only archive' -- "$cur"))
            return
            ;;
        --pattern)
            _filedir
            return
            ;;
        --save-profile)
            _filedir profile
            return
            ;;
        --jobs)
            COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
            return
            ;;
        --prefix | --suffix | --postfix | --remove | --cut-first | --cut-last)
            # free text or a number: nothing to offer
            return
            ;;
    esac
    $split && return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir profile
            return
        fi
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_quindova_batch_options "$1")' -- "$cur"))
        return
    fi
    _filedir profile
} &&
    complete -F _quindova_batch quindova-batch

# ex: filetype=sh
