# bash completion for sealwright-manifest
#
# Like the gate, it reads its options with getopt_long: options may follow
# the directory, and only "--" ends them. Its one argument is a directory.

_sealwright_manifest_files() {
    # $1: the word so far; $2: -d for directories only
    local p
    COMPREPLY=()
    while IFS= read -r p; do
        COMPREPLY+=("$p")
    done < <(compgen ${2:--f} -- "$1")
    compopt -o filenames 2>/dev/null
}

_sealwright_manifest() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local i word

    # bash splits "--key=value" into "--key", "=" and "value".
    if [[ $cur == = ]]; then
        cur=''
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    # After "--" the word is the directory. A "--" that is the value of an
    # option (-o --) does not count, as getopt_long takes it as that value.
    i=1
    while [[ $i -lt $COMP_CWORD ]]; do
        word=${COMP_WORDS[i]}
        if [[ ${COMP_WORDS[i+1]} == = ]]; then
            i=$((i + 3))          # option, "=", value
            continue
        fi
        case $word in
        --)
            _sealwright_manifest_files "$cur" -d
            return ;;
        -k|--key|-p|--passphrase|--name|--sequence|--include|--exclude|-o|--output)
            i=$((i + 2)) ;;
        *) i=$((i + 1)) ;;
        esac
    done

    case $prev in
    -k|--key|-p|--passphrase|-o|--output)
        _sealwright_manifest_files "$cur"
        return ;;
    --name|--sequence|--include|--exclude)
        COMPREPLY=()    # the user's own text: nothing to offer
        return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-k --key -p --passphrase --name --sequence --include
            --exclude -o --output -h --help --version' -- "$cur"))
        return
    fi
    _sealwright_manifest_files "$cur" -d
}

# bash before 4.0 (macOS ships 3.2) has no compopt: there file names keep
# their escaping only when the whole command completes with -o filenames.
if type compopt >/dev/null 2>&1; then
    complete -F _sealwright_manifest sealwright-manifest
else
    complete -o filenames -F _sealwright_manifest sealwright-manifest
fi
