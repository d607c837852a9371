#!/usr/bin/env bash
# bash scripts/deps.sh [--build] [--list]
#
# Installs, where it is missing, what the test command (scripts/test.sh)
# needs; with --build, only what building the tools and running them needs.
# --list prints the Debian packages of that set, one a line, and installs
# nothing.
set -euo pipefail

build_only=0
list_only=0
for arg in "$@"; do
  case $arg in
  --build) build_only=1 ;;
  --list) list_only=1 ;;
  *)
    echo "usage: bash scripts/deps.sh [--build] [--list]" >&2
    exit 2
    ;;
  esac
done

# Building and running: the compiler and build tools, libcrypto, RE2,
# nlohmann-json (the gate's JSON Lines), p11-kit (keys in tokens), and the
# openssl command line that makes keys.
debian_build_packages=(
  g++ cmake ninja-build pkg-config
  libssl-dev libre2-dev nlohmann-json3-dev libp11-kit-dev
  openssl
)
# The test command on top: GoogleTest; clang for the second build, the
# sanitizers, libFuzzer and the format and tidy checks; mandoc and lintian
# for the manual pages and the package; e2fsprogs for the full-disk image;
# git and pre-commit for the pre-commit tests; zsh and fish to load the
# completions in (bash is always there); p11-kit, softhsm2 and opensc
# (pkcs11-tool) for the token the tests sign with, made per test.
debian_test_packages=(
  libgtest-dev
  clang clang-format clang-tidy libclang-rt-dev
  mandoc lintian
  e2fsprogs
  git pre-commit
  zsh fish
  p11-kit softhsm2 opensc
)
brew_build_packages=(cmake ninja pkg-config openssl@3 re2 nlohmann-json p11-kit)
# llvm: libFuzzer, clang-format and clang-tidy, none of which Xcode has.
brew_test_packages=(googletest llvm pre-commit fish softhsm opensc)

debian_packages=("${debian_build_packages[@]}")
brew_packages=("${brew_build_packages[@]}")
if [ "$build_only" -eq 0 ]; then
  debian_packages+=("${debian_test_packages[@]}")
  brew_packages+=("${brew_test_packages[@]}")
fi

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${debian_packages[@]}"
  exit 0
fi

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
        # Building takes the packages alone, not what they recommend.
        recommends=()
        [ "$build_only" -eq 1 ] && recommends=(--no-install-recommends)
        $sudo_cmd apt-get update -qq
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq ${recommends[@]+"${recommends[@]}"} \
          $missing >/dev/null
      fi
    else
      echo "Not a Debian system: install a C++20 compiler, CMake, Ninja, pkg-config," \
           "OpenSSL 3, RE2, nlohmann-json and p11-kit by hand (and GoogleTest for the tests)." >&2
    fi
    ;;
  Darwin)
    command -v brew >/dev/null || { echo "Homebrew is required on macOS." >&2; exit 1; }
    for p in "${brew_packages[@]}"; do
      brew list --formula "$p" >/dev/null 2>&1 || brew install "$p"
    done
    ;;
esac
