#!/usr/bin/env bash
# Builds the tool and runs the whole test suite, then the hygiene checks.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/platform.sh

bash scripts/deps.sh

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

echo "== Build and test (default compiler, warnings as errors)"
bash scripts/build.sh build -DSEALWRIGHT_TESTS=ON -DSEALWRIGHT_WERROR=ON
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== Build and test with clang++ (warnings as errors)"
bash scripts/build.sh build-clang -DCMAKE_CXX_COMPILER=clang++ -DSEALWRIGHT_TESTS=ON \
  -DSEALWRIGHT_WERROR=ON
ctest --test-dir build-clang --output-on-failure --no-tests=error -j "$jobs"

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
# Reports go to files as well as ending the process, so that one in a tool
# run whose exit status a test does not look at still fails this step.
reports="$(pwd)/build-sanitize/reports"
bash scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DSEALWRIGHT_TESTS=ON \
  -DSEALWRIGHT_SANITIZE=address,undefined
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # tests also run the tool as another user
leaks=$(asan_detect_leaks)
[ "$leaks" -eq 1 ] || echo "(no leak check: LeakSanitizer is not part of this toolchain)"
ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:log_path=$reports/asan" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"
if [ -n "$(ls -A "$reports")" ]; then
  cat "$reports"/*
  echo "sanitizer reports above" >&2
  exit 1
fi

echo "== Fuzz every target for 30 seconds (clang, ASan and UBSan)"
if [ -z "$(libfuzzer_cxx)" ]; then
  echo "skipped: no clang++ with libFuzzer here (on macOS: brew install llvm)"
else
  bash fuzz/run.sh 30
fi

echo "== Format"
bash scripts/check-format.sh

echo "== clang-tidy"
bash scripts/check-tidy.sh build

# Benchmark in quick mode: small corpora, a few seconds. It fails only when
# a check fails (the floor's signed files must equal the tool's byte for
# byte, both must count the same valid signatures, the gate's summary must
# equal check mode's counts); its timings are printed, never asserted.
echo "== Benchmark, quick mode (no timing checks)"
bash bench/run.sh --quick --build build

# Two package builds of this tree with the same SOURCE_DATE_EPOCH must give
# byte-identical binaries and packages (two Release builds of the tool alone).
echo "== Reproducible packages"
bash scripts/check-reproducible.sh
