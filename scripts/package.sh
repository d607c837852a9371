#!/usr/bin/env bash
# bash scripts/package.sh [build dir]     (default: build-package)
#
# Builds the packages as a distribution would: a Release build of the tool
# alone, with the source and build paths kept out of the binary, then cpack
# (a .deb and a tarball on Linux, the tarball on macOS) into the build
# directory. The version display's Date line is set from SOURCE_DATE_EPOCH
# and its Build line from the source revision, so that two package builds of
# the same tree with the same SOURCE_DATE_EPOCH give the same bytes.
# Without SOURCE_DATE_EPOCH the time of the last commit is used; outside a
# git checkout both lines stay empty and the packages carry the build time.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-package}"

in_git=false
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=true
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && $in_git; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi

build_date=""
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  export SOURCE_DATE_EPOCH
  format='+%Y-%m-%d %H:%M:%S UTC'
  build_date=$(date -u -d "@$SOURCE_DATE_EPOCH" "$format" 2>/dev/null ||
               date -u -r "$SOURCE_DATE_EPOCH" "$format")
fi
build_text=""
if $in_git; then
  build_text=$(git describe --always --dirty --abbrev=12)
fi

# Debian's hardening and reproducibility flags, where the system has them.
cxxflags="" ldflags=""
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSEALWRIGHT_TESTS=OFF -DSEALWRIGHT_BENCH=OFF -DSEALWRIGHT_REPRODUCIBLE=ON \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DSEALWRIGHT_BUILD_DATE=$build_date" "-DSEALWRIGHT_BUILD_TEXT=$build_text" >/dev/null
cmake --build "$dir" -j "${SEALWRIGHT_JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}"
(cd "$dir" && cpack >/dev/null)
for package in "$dir"/sealwright*.deb "$dir"/sealwright*.tar.gz; do
  [ ! -e "$package" ] || echo "$package"
done
