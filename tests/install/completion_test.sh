#!/usr/bin/env bash
# bash tests/install/completion_test.sh completions/sealwright.bash
#
# Drives the bash completion function with prepared command lines and checks
# what it offers: options only before the first file argument, paths after
# it, files for -k and -p, directories for -o.
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$completion"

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
if type compopt >/dev/null 2>&1; then
  got=$(registered with)
  if [[ $got != "complete -F _sealwright sealwright" ]]; then
    echo "FAIL: with compopt registered as [$got]"
    failures=$((failures + 1))
  fi
fi
got=$(registered without)
if [[ $got != "complete -o filenames -F _sealwright sealwright" ]]; then
  echo "FAIL: without compopt registered as [$got]"
  failures=$((failures + 1))
fi

exit $((failures > 0))
