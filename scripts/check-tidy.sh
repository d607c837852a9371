#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over the tracked C++ files
# that the build compiles; fails on any finding.
# Usage: scripts/check-tidy.sh [build-dir]    (default: build)
# CI uses clang-tidy 14; set CLANG_TIDY to pick another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/platform.sh
root=$(pwd)
build=${1:-build}

tidy=${CLANG_TIDY:-}
if [ -z "$tidy" ]; then
  tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
fi
if [ -z "$tidy" ]; then
  tidy=$(homebrew_llvm_tool clang-tidy)
fi
if [ -z "$tidy" ]; then
  echo "check-tidy: clang-tidy not found (set CLANG_TIDY)" >&2
  exit 1
fi

# clang-tidy needs the compile commands; ask CMake for them if missing.
# (No empty array here: bash 3.2 takes "${a[@]}" of one as unset under set -u.)
if [ ! -f "$build/compile_commands.json" ]; then
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  fi
fi
db="$build/compile_commands.json"

# Only files with a compile command can be checked meaningfully.
files=()
while IFS= read -r -d '' f; do
  if grep -qF "\"file\": \"$root/$f\"" "$db"; then
    files+=("$f")
  fi
done < <(git ls-files -z -- '*.cpp' '*.cc')
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
status=0
# clang-tidy counts the warnings it suppressed in system headers on stderr;
# drop those counts and keep every other message.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" "$tidy" --quiet -p "$build" \
    2> >(grep -vE '^[0-9]+ warnings? generated\.$' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  echo "check-tidy: clang-tidy reported problems (see above)" >&2
  exit 1
fi
