#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the checked-in .clang-format. CI uses clang-format 14; set
# CLANG_FORMAT to pick another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/platform.sh

fmt=${CLANG_FORMAT:-}
if [ -z "$fmt" ]; then
  fmt=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [ -z "$fmt" ]; then
  fmt=$(homebrew_llvm_tool clang-format)
  # Homebrew's llvm is whatever version is current, and other versions lay
  # out some code differently: their verdict would not be this tree's.
  if [ -n "$fmt" ]; then
    version=$("$fmt" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
    if [ "$version" != 14 ]; then
      echo "check-format: skipped: the tree is laid out by clang-format 14 and $fmt is" \
           "version ${version:-unknown} (set CLANG_FORMAT to a clang-format 14)"
      exit 0
    fi
  fi
fi
if [ -z "$fmt" ]; then
  echo "check-format: clang-format not found (set CLANG_FORMAT)" >&2
  exit 1
fi

files=()
while IFS= read -r -d '' f; do
  files+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

if ! "$fmt" --dry-run -Werror -- "${files[@]}"; then
  echo "check-format: run '$fmt -i' on the files above" >&2
  exit 1
fi
