# shellcheck shell=bash
# Sourced by the build and check scripts: what differs between the systems
# they run on, one function per facility. Written for bash 3.2, the version
# macOS ships.

# The path of the program $1 from Homebrew's llvm on macOS, whose Xcode has
# no libFuzzer, clang-format or clang-tidy; nothing when it is not there,
# and nothing on other systems.
homebrew_llvm_tool() {
  [ "$(uname -s)" = Darwin ] || return 0
  command -v brew >/dev/null 2>&1 || return 0
  local prefix
  prefix=$(brew --prefix llvm 2>/dev/null) || return 0
  if [ -x "$prefix/bin/$1" ]; then echo "$prefix/bin/$1"; fi
}

# The value for ASAN_OPTIONS' detect_leaks: Apple's toolchain has no
# LeakSanitizer, and AddressSanitizer there stops any process that asks for it.
asan_detect_leaks() {
  if [ "$(uname -s)" = Darwin ]; then echo 0; else echo 1; fi
}

# The clang++ whose -fsanitize=fuzzer links: Xcode's clang has no libFuzzer,
# so on macOS Homebrew's llvm, or nothing without it; clang++ elsewhere.
libfuzzer_cxx() {
  if [ "$(uname -s)" = Darwin ]; then homebrew_llvm_tool clang++; else echo clang++; fi
}
