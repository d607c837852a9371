# fish completion for sealwright-manifest
#
# Read with getopt_long like the gate: options may follow the directory, a
# long option takes its value after "=" or in the next word, and only "--"
# ends the options. -h, --help and --version end the run.

# Whether the words before the cursor hold no "--" that ends the options
# (one that is the value of an option that takes one is that value).
function __sealwright_manifest_options_allowed
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_next 0
    for word in $words
        if test $value_next = 1
            set value_next 0
        else if test "$word" = --
            return 1
        else if contains -- $word -k --key -p --passphrase --name --sequence --include --exclude -o --output
            set value_next 1
        end
    end
end

set -l allowed __sealwright_manifest_options_allowed
complete -c sealwright-manifest -n $allowed -s k -l key -r -F -d 'private key to sign the manifest with'
complete -c sealwright-manifest -n $allowed -s p -l passphrase -r -F -d "the key's passphrase, or a file holding it"
complete -c sealwright-manifest -n $allowed -l name -x -d 'the release name: 1 to 64 of A-Za-z0-9._-'
complete -c sealwright-manifest -n $allowed -l sequence -x -d 'release number, larger for every later release'
complete -c sealwright-manifest -n $allowed -l include -x -d 'list only the files whose path matches'
complete -c sealwright-manifest -n $allowed -l exclude -x -d 'leave out the files whose path matches'
complete -c sealwright-manifest -n $allowed -s o -l output -r -F -d 'write the manifest to this file'
complete -c sealwright-manifest -n $allowed -s h -l help -d 'print the usage and exit'
complete -c sealwright-manifest -n $allowed -l version -d 'print the version and exit'
# The one argument: the release's directory.
complete -c sealwright-manifest -n $allowed -x -a '(__fish_complete_directories)'
