#!/usr/bin/env bash
# Builds the tool and runs the whole test suite, then the hygiene checks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

echo "== Build and test (default compiler, warnings as errors)"
bash scripts/build.sh build -DSEALWRIGHT_TESTS=ON -DSEALWRIGHT_WERROR=ON
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== Build and test with clang++ (warnings as errors)"
bash scripts/build.sh build-clang -DCMAKE_CXX_COMPILER=clang++ -DSEALWRIGHT_TESTS=ON \
  -DSEALWRIGHT_WERROR=ON
ctest --test-dir build-clang --output-on-failure --no-tests=error -j "$jobs"

echo "== Format"
bash scripts/check-format.sh

echo "== clang-tidy"
bash scripts/check-tidy.sh build
