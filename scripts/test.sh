#!/usr/bin/env bash
# Builds the tool and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

echo "== Build and test (g++ or the default compiler, warnings as errors)"
bash scripts/build.sh build -DSEALWRIGHT_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
