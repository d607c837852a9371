# bash completion for sealwright
#
# Options are read only before the first file argument or "--"; every word
# after that is a file or directory, so only paths are offered there.

_sealwright_paths() {
    # $1: compgen action (-f files, -d directories), $2: the word so far
    local p
    COMPREPLY=()
    while IFS= read -r p; do
        COMPREPLY+=("$p")
    done < <(compgen "$1" -- "$2")
    compopt -o filenames 2>/dev/null
}

_sealwright() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local i=1 word

    # bash splits "-k=value" into "-k", "=" and "value".
    if [[ $cur == = ]]; then
        cur=''
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    # Walk the words before the current one to see whether options ended.
    while [[ $i -lt $COMP_CWORD ]]; do
        word=${COMP_WORDS[i]}
        case $word in
        --|-|[!-]*|'')
            _sealwright_paths -f "$cur"
            return ;;
        esac
        if [[ ${COMP_WORDS[i+1]} == = ]]; then
            i=$((i + 3))          # option, "=", value
            continue
        fi
        case $word in
        -k|--k|-o|--o|-p|--p) i=$((i + 2)) ;;   # value in the next word
        *) i=$((i + 1)) ;;
        esac
    done

    case $prev in
    -k|--k|-p|--p)
        _sealwright_paths -f "$cur"
        return ;;
    -o|--o)
        _sealwright_paths -d "$cur"
        return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-1 -2 -C -F -R -V -k -o -p' -- "$cur"))
        return
    fi
    _sealwright_paths -f "$cur"
}

# bash before 4.0 (macOS ships 3.2) has no compopt: there file names keep
# their escaping only when the whole command completes with -o filenames.
if type compopt >/dev/null 2>&1; then
    complete -F _sealwright sealwright
else
    complete -o filenames -F _sealwright sealwright
fi
