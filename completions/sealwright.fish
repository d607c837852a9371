# fish completion for sealwright
#
# Options are one letter after a single "-" (never grouped: -CF is no
# option) and are read only before the first file argument or "--"; every
# word after that is a file or directory, so only paths are offered there.

# Whether the words before the cursor still allow an option: none of them
# is "--", "-" or a file argument. The value of -k, -o or -p is none of
# these, whatever it looks like.
function __sealwright_options_allowed
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_next 0
    for word in $words
        if test $value_next = 1
            set value_next 0
        else if contains -- "$word" -- -; or not string match -q -- '-?*' "$word"
            return 1
        else if contains -- $word -k --k -o --o -p --p
            set value_next 1
        end
    end
end

# The directories for the word being completed; in "-o=out", fish wants
# what follows the "=".
function __sealwright_directories
    __fish_complete_directories (commandline -ct | string replace -r -- '^--?o=' '')
end

# Paths are fish's default, offered everywhere; options only while allowed.
complete -c sealwright -n __sealwright_options_allowed -o 1 -d 'Generate only SHA1'
complete -c sealwright -n __sealwright_options_allowed -o 2 -d 'Generate only SHA256'
complete -c sealwright -n __sealwright_options_allowed -o C -d 'Check the audit with a public key'
complete -c sealwright -n __sealwright_options_allowed -o F -d 'Force the write of signature regardless of changes'
complete -c sealwright -n __sealwright_options_allowed -o R -d 'Replace original file with signed'
complete -c sealwright -n __sealwright_options_allowed -o V -d 'Display version and build'
complete -c sealwright -n __sealwright_options_allowed -o k -r -F -d 'Key to sign or check with'
complete -c sealwright -n __sealwright_options_allowed -o o -x -a '(__sealwright_directories)' -d 'Write signed audits to specified directory'
complete -c sealwright -n __sealwright_options_allowed -o p -r -F -d 'Passphrase or filename with phrase for the private key'
