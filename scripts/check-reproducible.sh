#!/usr/bin/env bash
# Makes the packages twice from this tree, in two fresh build directories
# whose paths differ (in length too), with the same SOURCE_DATE_EPOCH, and
# fails unless the stripped binaries and the packages are byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."

export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1766000000)}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

first="$scratch/a"
second="$scratch/second-build-directory"
for dir in "$first" "$second"; do
  bash scripts/package.sh "$dir" >"$scratch/$(basename "$dir").log" 2>&1 || {
    cat "$scratch/$(basename "$dir").log" >&2
    exit 1
  }
  cmake --install "$dir" --strip --prefix "$dir/staged" >/dev/null
done

failed=0
same() {
  if cmp "$first/$1" "$second/$1"; then
    echo "identical: $1"
  else
    failed=1
  fi
}
same staged/bin/sealwright
same staged/bin/sealwright-verify
same staged/bin/sealwright-manifest
for package in "$first"/sealwright*.deb "$first"/sealwright*.tar.gz; do
  [ -e "$package" ] && same "$(basename "$package")"
done

# The version display carries the date of SOURCE_DATE_EPOCH.
version=$("$first/staged/bin/sealwright" -V)
day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d 2>/dev/null || date -u -r "$SOURCE_DATE_EPOCH" +%Y-%m-%d)
if ! grep -q "^Date:    $day " <<<"$version"; then
  echo "sealwright -V does not show the date $day:" >&2
  echo "$version" >&2
  failed=1
fi
exit $failed
