#!/usr/bin/env bash
# bash tests/install/package_lint_test.sh BUILD_DIR
#
# Makes the Debian package of the build into a scratch directory and runs
# lintian on it: no error and no warning may remain (overrides are in
# cmake/debian/lintian-overrides, each with its reason). Also checks what
# the package must carry beyond lintian's concerns: the examples and the
# recommendation of openssl.
set -u
build_dir=$1

for tool in lintian dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not installed; package not linted"
    exit 0
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
package=$(ls "$scratch"/sealwright_*.deb)

failures=0
# lintian warns on standard error when run as root (as CI does); that line
# says nothing about the package.
report=$(lintian --fail-on error,warning --info --display-level '>=info' "$package" 2>&1)
status=$?
report=$(grep -v '^running with root privileges is not recommended!$' <<<"$report")
[ -n "$report" ] && echo "$report"
if [ "$status" -ne 0 ] || grep -Eq '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian reports errors or warnings (status $status)"
  failures=$((failures + 1))
fi

recommends=$(dpkg-deb -f "$package" Recommends)
if [ "$recommends" != "openssl" ]; then
  echo "FAIL: Recommends is [$recommends], expected [openssl]"
  failures=$((failures + 1))
fi
contents=$(dpkg-deb -c "$package")
for path in ./usr/share/doc/sealwright/copyright \
            ./usr/share/doc/sealwright/changelog.Debian.gz \
            ./usr/share/doc/sealwright/examples/audits/password-policy.audit \
            ./usr/share/man/man1/sealwright.1.gz; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "FAIL: not in the package: $path"
    failures=$((failures + 1))
  fi
done

exit $((failures > 0))
