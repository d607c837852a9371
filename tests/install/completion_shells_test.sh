#!/usr/bin/env bash
# bash tests/install/completion_shells_test.sh SHELL COMPLETIONS_DIR TOOL_DIR...
#
# Loads the completions of both commands in SHELL (bash, zsh or fish) the
# way that shell finds them (bash: the file sourced and the function it
# registers called as readline would; zsh: compinit over $fpath and a real
# Tab in a pseudo-terminal; fish: autoloading from $fish_complete_path) and
# completes an option, a --require value and a directory for -o. Anything
# the shell prints on the way, such as an error from a broken line in a
# completion file, fails the test as well as a wrong offer.
# completion_test.sh drives the bash functions through every case.
set -u
tests=$(cd "$(dirname "$0")" && pwd)
shell=$1
completions=$(cd "$2" && pwd)
shift 2
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done

command -v "$shell" >/dev/null || {
  echo "$shell not installed; completion not loaded"
  exit 0
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# No start-up file of the user's: a scratch home for every shell.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME" "$scratch/work/keys" "$scratch/work/out"
cd "$scratch/work" || exit 1
touch keys/private.key a.audit

# A shell that hangs fails the test instead of the run (macOS may lack
# timeout).
bounded() {
  if command -v timeout >/dev/null; then timeout 60 "$@"; else "$@"; fi
}

# complete_bash LINE: the words offered for LINE, one a line.
complete_bash() {
  bounded bash --norc --noprofile -c '
    source "$1/$2.bash" || exit 1
    registered=$(complete -p "$2") || exit 1
    function=${registered#*-F }
    function=${function%% *}
    COMP_LINE=$3
    COMP_POINT=${#3}
    read -r -a COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "$function" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completions" "${1%% *}" "$1"
}

# complete_fish LINE: fish autoloads a command's completion from
# $fish_complete_path when the command is on PATH.
complete_fish() {
  bounded fish -c 'set -p fish_complete_path $argv[1]; complete -C $argv[2]' "$completions" "$1" |
    cut -f1
}

# complete_zsh LINE: types LINE and a Tab into an interactive zsh; the
# terminal's transcript goes to standard error.
complete_zsh() {
  local matches="$scratch/zsh-matches"
  : >"$matches"
  bounded zsh -f "$tests/zsh_complete.zsh" "$completions" "$matches" "$1" >&2 || return 1
  sort -u "$matches"
}

failures=0
# expect "<words, sorted, space separated>" LINE: what completing LINE must
# offer; a trailing "/" of a directory does not count.
expect() {
  local want=$1 line=$2 got status=0
  got=$("complete_$shell" "$line" 2>"$scratch/stderr") || status=$?
  got=$(printf '%s\n' "$got" | sed 's#/$##' | grep -v '^$' | LC_ALL=C sort -u | tr '\n' ' ')
  got=${got% }
  if [ "$status" -ne 0 ]; then
    fail "$shell [$line]: the shell exited with status $status"
  elif [[ $got != "$want" ]]; then
    fail "$shell [$line]: offered [$got], expected [$want]"
  fi
  # zsh's transcript echoes what was typed; an error there reads
  # "name:line: text". The other shells print nothing at all.
  local printed error='(^|[^A-Za-z])[A-Za-z_.-]+:([A-Za-z_]+:)?[0-9]+: '
  printed=$(sed -e $'s/\x1b\\[[0-9;?]*[A-Za-z]//g' -e $'s/\r//g' "$scratch/stderr")
  if [ "$shell" = zsh ]; then
    printed=$(grep -E "$error" <<<"$printed")
  fi
  if [ -n "$printed" ]; then
    fail "$shell [$line]: the shell printed:"$'\n'"$printed"
  fi
}
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# An option, with the other options: what a user types first.
expect "-1 -2 -C -F -R -V -k -o -p" "sealwright -"
expect "keys out" "sealwright -o "
expect "--key --key-id" "sealwright-verify --ke"
expect "any both sha256" "sealwright-verify --require "

exit $((failures > 0))
