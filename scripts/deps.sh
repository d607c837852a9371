#!/usr/bin/env bash
# Installs what building and testing need, where it is missing.
set -euo pipefail

# nlohmann-json3-dev: the gate's JSON Lines. pre-commit: the test that runs
# the gate as a pre-commit hook skips without it. e2fsprogs and btrfs-progs:
# the full-disk tests' images (ext2, btrfs), which skip without them.
debian_packages=(g++ clang clang-format clang-tidy cmake ninja-build pkg-config libssl-dev libre2-dev
                 libgtest-dev nlohmann-json3-dev openssl mandoc libclang-rt-dev lintian e2fsprogs
                 btrfs-progs pre-commit)

missing_debian() {
  local missing=()
  for p in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

case "$(uname -s)" in
  Linux)
    if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then
      missing=$(missing_debian)
      if [ -n "$missing" ]; then
        echo "Installing: $missing"
        sudo_cmd=""
        [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
        $sudo_cmd apt-get update -qq
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $missing >/dev/null
      fi
    else
      echo "Not a Debian system: install a C++20 compiler, CMake, Ninja, pkg-config," \
           "OpenSSL 3, RE2, GoogleTest and nlohmann-json by hand." >&2
    fi
    ;;
  Darwin)
    command -v brew >/dev/null || { echo "Homebrew is required on macOS." >&2; exit 1; }
    # llvm: libFuzzer, clang-format and clang-tidy, none of which Xcode has.
    for p in cmake ninja pkg-config openssl@3 re2 googletest nlohmann-json llvm pre-commit; do
      brew list --formula "$p" >/dev/null 2>&1 || brew install "$p"
    done
    ;;
esac
