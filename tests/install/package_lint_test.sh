#!/usr/bin/env bash
# bash tests/install/package_lint_test.sh BUILD_DIR
#
# Makes the Debian package of the build into a scratch directory and runs
# lintian on it: no error and no warning may remain (overrides are in
# cmake/debian/lintian-overrides, each with its reason). Also checks what
# the package must carry beyond lintian's concerns: both programs, which
# run from the unpacked package, their manual pages and completions, the
# examples and the recommendation of openssl; and that the tarball carries
# the programs, pages and completions too.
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

if ! cpack --config "$build_dir/CPackConfig.cmake" -G "DEB;TGZ" -B "$scratch" \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not make the packages"
  exit 1
fi
package=$(ls "$scratch"/sealwright_*.deb)
tarball=$(ls "$scratch"/sealwright-*.tar.gz)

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
for path in ./usr/bin/sealwright \
            ./usr/bin/sealwright-verify \
            ./usr/bin/sealwright-manifest \
            ./usr/share/man/man1/sealwright-manifest.1.gz \
            ./usr/share/bash-completion/completions/sealwright-manifest \
            ./usr/share/zsh/vendor-completions/_sealwright-manifest \
            ./usr/share/doc/sealwright/copyright \
            ./usr/share/doc/sealwright/changelog.Debian.gz \
            ./usr/share/doc/sealwright/examples/audits/password-policy.audit \
            ./usr/share/man/man1/sealwright.1.gz \
            ./usr/share/man/man1/sealwright-verify.1.gz \
            ./usr/share/bash-completion/completions/sealwright \
            ./usr/share/bash-completion/completions/sealwright-verify \
            ./usr/share/zsh/vendor-completions/_sealwright \
            ./usr/share/zsh/vendor-completions/_sealwright-verify \
            ./usr/share/fish/vendor_completions.d/sealwright.fish \
            ./usr/share/fish/vendor_completions.d/sealwright-verify.fish \
            ./usr/share/fish/vendor_completions.d/sealwright-manifest.fish; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "FAIL: not in the package: $path"
    failures=$((failures + 1))
  fi
done

# The packaged programs run (stripped, their .comment removed).
dpkg-deb -x "$package" "$scratch/unpacked"
version=$(dpkg-deb -f "$package" Version)
version=${version%-*}
got=$("$scratch/unpacked/usr/bin/sealwright-verify" --version 2>&1)
if [ "$got" != "sealwright-verify $version" ]; then
  echo "FAIL: packaged sealwright-verify --version printed [$got]"
  failures=$((failures + 1))
fi
got=$("$scratch/unpacked/usr/bin/sealwright-manifest" --version 2>&1)
if [ "$got" != "sealwright-manifest $version" ]; then
  echo "FAIL: packaged sealwright-manifest --version printed [$got]"
  failures=$((failures + 1))
fi
got=$("$scratch/unpacked/usr/bin/sealwright" -V 2>&1 | head -1)
if [ "$got" != "Version: $version" ]; then
  echo "FAIL: packaged sealwright -V printed [$got]"
  failures=$((failures + 1))
fi

# fish finds the packaged completion where the package puts it, through
# $XDG_DATA_DIRS as it would under /usr.
if command -v fish >/dev/null; then
  got=$(HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_DIRS="$scratch/unpacked/usr/share" \
        PATH="$scratch/unpacked/usr/bin:$PATH" \
        fish -c 'complete -C "sealwright-verify --require "' 2>&1 | cut -f1 | LC_ALL=C sort | tr '\n' ' ')
  if [ "$got" != "any both sha256 " ]; then
    echo "FAIL: fish completed --require from the package with [$got]"
    failures=$((failures + 1))
  fi
fi

listing=$(tar -tzf "$tarball" | sed 's#^[^/]*/##')
for path in bin/sealwright bin/sealwright-verify bin/sealwright-manifest \
            share/man/man1/sealwright.1 share/man/man1/sealwright-verify.1 \
            share/man/man1/sealwright-manifest.1 \
            share/bash-completion/completions/sealwright-manifest \
            share/zsh/site-functions/_sealwright-manifest \
            share/bash-completion/completions/sealwright-verify \
            share/zsh/site-functions/_sealwright-verify \
            share/fish/vendor_completions.d/sealwright-verify.fish; do
  if ! grep -qx "$path" <<<"$listing"; then
    echo "FAIL: not in the tarball: $path"
    failures=$((failures + 1))
  fi
done

exit $((failures > 0))
