#!/usr/bin/env bash
# bash tests/install/completion_test.sh completions/sealwright.bash
#
# Drives the bash completion function with prepared command lines and checks
# what it offers: options only before the first file argument, paths after
# it, files for -k and -p, directories for -o.
set -u
source "$1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir keys out
touch keys/private.key a.audit ./-dash.audit

failures=0
# expect "<offered words, sorted, space separated>" word...
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _sealwright
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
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

exit $((failures > 0))
