#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the checked-in .clang-format. CI uses clang-format 14; set
# CLANG_FORMAT to pick another binary.
set -euo pipefail
cd "$(dirname "$0")/.."

fmt=${CLANG_FORMAT:-}
if [ -z "$fmt" ]; then
  fmt=$(command -v clang-format-14 || command -v clang-format || true)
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
