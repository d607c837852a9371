#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan, then runs
# every target for a bounded time, all at once. Fails on any crash,
# sanitizer report, leak (where LeakSanitizer runs: not on macOS), time-out
# or failed check; the input that did it is kept under
# <build>/fuzz-out/artifacts and printed in Base64.
#
# Usage: fuzz/run.sh [seconds per target, default 30] [build dir, default build-fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/platform.sh
root=$(pwd)
seconds=${1:-30}
build=${2:-build-fuzz}
targets=(signature pem key flags recognise printable manifest)

cxx=$(libfuzzer_cxx)
if [ -z "$cxx" ]; then
  echo "fuzz: no clang++ with libFuzzer here (on macOS: brew install llvm)" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DSEALWRIGHT_SANITIZE=address,undefined \
  -DSEALWRIGHT_FUZZ=ON -DSEALWRIGHT_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzz}"

out="$root/$build/fuzz-out"
rm -rf "$out"
mkdir -p "$out/artifacts"

# The key readers share the PEM words and also start from the key fixtures.
dict_for() {
  case "$1" in
    key) echo pem ;;
    *) echo "$1" ;;
  esac
}
extra_seeds() {
  case "$1" in
    pem | key) echo "$root/tests/fixtures/keys" ;;
  esac
}

# Targets that go through files run several times faster on a tmpfs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
ASAN_OPTIONS=halt_on_error=1:detect_leaks=$(asan_detect_leaks):abort_on_error=1
export ASAN_OPTIONS
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
  # The first corpus directory receives what the fuzzer finds; the seeds
  # stay as checked in.
  mkdir -p "$out/corpus/$t"
  # shellcheck disable=SC2046
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=16384 -print_final_stats=1 -dict="fuzz/dict/$(dict_for "$t").dict" \
    -artifact_prefix="$out/artifacts/$t-" \
    "$out/corpus/$t" "fuzz/corpus/$t" $(extra_seeds "$t") >"$out/$t.log" 2>&1 &
  pids+=($!)
done

status=0
printf '%-10s %12s %10s %s\n' target executions per-second result
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  result=ok
  wait "${pids[$i]}" || { result=FAILED; status=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$t.log" | tail -1)
  printf '%-10s %12s %10s %s\n' "$t" "${runs:-?}" "${rate:-?}" "$result"
done

if [ "$status" -ne 0 ]; then
  for t in "${targets[@]}"; do
    grep -qE 'ERROR|SUMMARY|fuzz check failed' "$out/$t.log" || continue
    echo "== $t: $out/$t.log"
    grep -E -A40 'ERROR|fuzz check failed' "$out/$t.log" | head -80
  done
  for f in "$out"/artifacts/*; do
    [ -f "$f" ] || continue
    echo "== reproducer $f (run: $build/fuzz/<target>_fuzz $f), in Base64:"
    head -c 65536 "$f" | base64
  done
fi
exit "$status"
