# fish completion for sealwright-verify
#
# The gate reads its options with getopt_long: options may follow the paths,
# a long option takes its value after "=" or in the next word, and only "--"
# ends the options. -h, --help, --version and --print-key-id end the run.

# Whether the words before the cursor hold no "--" that ends the options
# (one that is the value of -k, --key, --require, --manifest or --key-id is
# that value).
function __sealwright_verify_options_allowed
    set -l words (commandline -opc)
    set -e words[1]
    set -l value_next 0
    for word in $words
        if test $value_next = 1
            set value_next 0
        else if test "$word" = --
            return 1
        else if contains -- $word -k --key --require --manifest --key-id --name --min-sequence --state
            set value_next 1
        end
    end
end

set -l allowed __sealwright_verify_options_allowed
complete -c sealwright-verify -n $allowed -s k -l key -r -F -d 'public key to check with (default: public.key)'
complete -c sealwright-verify -n $allowed -l require -x -d 'signatures a file must carry' -a "
    sha256\t'a valid SHA-256 line (default)'
    both\t'both lines, each valid'
    any\t'what sealwright -C accepts'"
complete -c sealwright-verify -n $allowed -l manifest -r -F -d 'expected paths, one per line, as the gate prints them'
complete -c sealwright-verify -n $allowed -l allow-extra -d 'a file not in the manifest does not fail'
complete -c sealwright-verify -n $allowed -l list -d 'print the gathered paths and exit, without verifying'
complete -c sealwright-verify -n $allowed -l key-id -x -d 'pin the key: SHA-256 of its DER SubjectPublicKeyInfo'
complete -c sealwright-verify -n $allowed -l print-key-id -d 'print the key id and exit'
complete -c sealwright-verify -n $allowed -s q -l quiet -d 'print only the files that failed, and the summary'
complete -c sealwright-verify -n $allowed -l json -d 'JSON Lines instead of text'
complete -c sealwright-verify -n $allowed -s h -l help -d 'print the usage and exit'
complete -c sealwright-verify -n $allowed -l version -d 'print the version and exit'
complete -c sealwright-verify -n $allowed -l name -x -d 'the signed manifest must be of this release'
complete -c sealwright-verify -n $allowed -l min-sequence -x -d 'the signed manifest sequence must be this or more'
complete -c sealwright-verify -n $allowed -l state -r -F -d 'file of the sequences accepted, updated on a pass'
complete -c sealwright-verify -n $allowed -l allow-unsigned-manifest -d 'take a names-only manifest, as --list writes it'
