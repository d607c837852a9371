# bash completion for sealwright-verify
#
# The gate reads its options with getopt_long: options may follow the paths,
# and only "--" ends them. A word after "--" is a path whatever it looks like.

_sealwright_verify_paths() {
    # $1: the word so far
    local p
    COMPREPLY=()
    while IFS= read -r p; do
        COMPREPLY+=("$p")
    done < <(compgen -f -- "$1")
    compopt -o filenames 2>/dev/null
}

_sealwright_verify() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local i word

    # bash splits "--key=value" into "--key", "=" and "value".
    if [[ $cur == = ]]; then
        cur=''
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    # After "--" every word is a path. A "--" that is the value of an option
    # (-k --) does not count, as getopt_long takes it as that value.
    i=1
    while [[ $i -lt $COMP_CWORD ]]; do
        word=${COMP_WORDS[i]}
        if [[ ${COMP_WORDS[i+1]} == = ]]; then
            i=$((i + 3))          # option, "=", value
            continue
        fi
        case $word in
        --)
            _sealwright_verify_paths "$cur"
            return ;;
        -k|--key|--require|--manifest|--key-id|--include|--exclude|--min-key-bits|--name|--min-sequence|--state)
            i=$((i + 2)) ;;
        *) i=$((i + 1)) ;;
        esac
    done

    case $prev in
    -k|--key|--manifest|--state)
        _sealwright_verify_paths "$cur"
        return ;;
    --require)
        COMPREPLY=($(compgen -W 'sha256 both any' -- "$cur"))
        return ;;
    --key-id|--min-key-bits|--name|--min-sequence)
        COMPREPLY=()    # hex digits, a name, a number: nothing to offer
        return ;;
    --include|--exclude)
        COMPREPLY=()    # a shell pattern: nothing to offer
        return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-k --key --require --manifest --allow-extra --list
            --key-id --print-key-id -q --quiet --json -h --help --version --include
            --exclude --min-key-bits --allow-noncanonical --name --min-sequence --state
            --allow-unsigned-manifest' -- "$cur"))
        return
    fi
    _sealwright_verify_paths "$cur"
}

# bash before 4.0 (macOS ships 3.2) has no compopt: there file names keep
# their escaping only when the whole command completes with -o filenames.
if type compopt >/dev/null 2>&1; then
    complete -F _sealwright_verify sealwright-verify
else
    complete -o filenames -F _sealwright_verify sealwright-verify
fi
