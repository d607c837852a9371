#!/usr/bin/env bash
# bash tests/install/completion_test.sh completions/
#
# Drives the bash completion functions with prepared command lines and
# checks what they offer. sealwright: options only before the first file
# argument, paths after it, files for -k and -p, directories for -o.
# sealwright-verify: options anywhere before "--", files for -k and
# --manifest, the three values of --require. sealwright-manifest: the same
# getopt_long reading, files for -k, -p and -o, a directory as argument.
set -u
completions=$(cd "$1" && pwd)
completion=$completions/sealwright.bash
verify_completion=$completions/sealwright-verify.bash
manifest_completion=$completions/sealwright-manifest.bash
source "$completion"
source "$verify_completion"
source "$manifest_completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir keys out
touch keys/private.key a.audit ./-dash.audit

failures=0
# expect "<offered words, sorted, space separated>" command word...
# (the completion function is the command's name, "-" as "_", with a "_" in
# front)
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  local function=_${1//-/_}
  $function
  local got
  # (bash before 4.4 takes an empty array as unset under set -u)
  got=$(printf '%s\n' ${COMPREPLY[@]+"${COMPREPLY[@]}"} | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$want" ]]; then
    echo "FAIL: [$*] offered [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

options='-1 -2 -C -F -R -V -k -o -p'
expect "$options" sealwright -
expect "-C" sealwright -C
expect "-dash.audit a.audit keys out" sealwright -C ''
expect "keys/private.key" sealwright -k keys/
expect "keys out" sealwright -o ''
expect "keys/private.key" sealwright -p keys/p
# "-k=value" arrives split at "="
expect "keys/private.key" sealwright -k = keys/
expect "$options" sealwright -k = keys/private.key -
# -k takes the next word as its value, even one that looks like an option
expect "$options" sealwright -k -C -
# options end at the first file argument and at "--"
expect "-dash.audit" sealwright a.audit -
expect "-dash.audit" sealwright -- -
expect "-dash.audit" sealwright -C a.audit -d

verify_options='--allow-extra --allow-noncanonical --allow-unsigned-manifest --exclude --help'
verify_options+=' --include --json --key --key-id --list --manifest --min-key-bits --min-sequence'
verify_options+=' --name --print-key-id --quiet --require --state'
verify_options+=' --version -h -k -q'
expect "$verify_options" sealwright-verify -
expect "--key --key-id" sealwright-verify --ke
expect "keys/private.key" sealwright-verify -k keys/
expect "keys/private.key" sealwright-verify --manifest keys/
expect "keys/private.key" sealwright-verify --state keys/
expect "" sealwright-verify --name ''
expect "--allow-extra --allow-noncanonical --allow-unsigned-manifest" sealwright-verify --allow
expect "keys/private.key" sealwright-verify --key = keys/
expect "any both sha256" sealwright-verify --require ''
expect "both" sealwright-verify --require = b
expect "" sealwright-verify --key-id ''
expect "" sealwright-verify --exclude ''
expect "--list" sealwright-verify --include -- --li
# getopt_long permutes: options are offered after a path too
expect "--json" sealwright-verify a.audit --js
expect "-dash.audit" sealwright-verify --list -- -
# "--" as the value of -k ends nothing
expect "--list" sealwright-verify -k -- --li
expect "-dash.audit a.audit keys out" sealwright-verify --list a.audit ''

manifest_options='--exclude --help --include --key --name --output --passphrase --sequence'
manifest_options+=' --version -h -k -o -p'
expect "$manifest_options" sealwright-manifest -
expect "--name" sealwright-manifest --na
expect "keys/private.key" sealwright-manifest -k keys/
expect "keys/private.key" sealwright-manifest --key = keys/
expect "keys/private.key" sealwright-manifest -p keys/p
expect "keys/private.key" sealwright-manifest -o keys/
expect "" sealwright-manifest --name ''
expect "" sealwright-manifest --exclude = ''
# the argument is a directory; options may follow it
expect "keys out" sealwright-manifest -k keys/private.key ''
expect "--output" sealwright-manifest keys --out
expect "keys" sealwright-manifest -- k
expect "--name" sealwright-manifest -o -- --na

# File names are escaped through -o filenames: set per completion where
# compopt exists, for the whole command where it does not (bash 3.2).
registered() {  # registered with|without
  (
    [ "$1" = with ] || enable -n compopt 2>/dev/null
    complete -r sealwright
    source "$completion"
    complete -p sealwright
  )
}
registered_verify() {  # registered_verify with|without
  (
    [ "$1" = with ] || enable -n compopt 2>/dev/null
    complete -r sealwright-verify
    source "$verify_completion"
    complete -p sealwright-verify
  )
}
if type compopt >/dev/null 2>&1; then
  got=$(registered with)
  if [[ $got != "complete -F _sealwright sealwright" ]]; then
    echo "FAIL: with compopt registered as [$got]"
    failures=$((failures + 1))
  fi
  got=$(registered_verify with)
  if [[ $got != "complete -F _sealwright_verify sealwright-verify" ]]; then
    echo "FAIL: with compopt sealwright-verify registered as [$got]"
    failures=$((failures + 1))
  fi
fi
got=$(registered without)
if [[ $got != "complete -o filenames -F _sealwright sealwright" ]]; then
  echo "FAIL: without compopt registered as [$got]"
  failures=$((failures + 1))
fi
got=$(registered_verify without)
if [[ $got != "complete -o filenames -F _sealwright_verify sealwright-verify" ]]; then
  echo "FAIL: without compopt sealwright-verify registered as [$got]"
  failures=$((failures + 1))
fi

exit $((failures > 0))
