#!/usr/bin/env bash
# The benchmark, in one command: builds the tool, the gate and the floor
# (release settings, own build directory), writes the corpora and key pairs
# into a scratch directory, runs tool and floor side by side, and the gate
# beside check mode, and prints the table and name=value lines. The scratch
# directory is removed at the end unless --keep is given.
#
#   bash bench/run.sh [--quick] [--dir DIR] [--build DIR] [--reps N] [--keep]
#
# --quick: small corpora and few runs, a few seconds in all; timings then
# mean little, but every check (byte-identical signed files, equal counts of
# valid signatures, the gate's counts equal to check mode's) still runs, and
# a failed check fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0 keep=0 reps="" scratch_parent="${TMPDIR:-/tmp}" build=build-bench-run
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --keep) keep=1 ;;
    --dir) scratch_parent="$2"; shift ;;
    --build) build="$2"; shift ;;
    --reps) reps="$2"; shift ;;
    *) echo "usage: bash bench/run.sh [--quick] [--dir DIR] [--build DIR] [--reps N] [--keep]" >&2
       exit 2 ;;
  esac
  shift
done

if [ "$quick" -eq 1 ]; then
  small=40 big_mib=8 lines=1000000 tree_top=10 tree_per_dir=2 reps=${reps:-3}
else
  small=2000 big_mib=512 lines=10000000 tree_top=10 tree_per_dir=100 reps=${reps:-9}
fi

# A new build directory gets the tool as it ships (RelWithDebInfo) without
# the tests; an existing one keeps its settings.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DSEALWRIGHT_BENCH=ON >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEALWRIGHT_TESTS=OFF \
    -DSEALWRIGHT_BENCH=ON >/dev/null
fi
cmake --build "$build" --target sealwright sealwright-verify sealwright-manifest sealwright_floor \
  sealwright_bench_corpus sealwright_bench_gather sealwright_bench >/dev/null
tool="$PWD/$build/cmd/sealwright/sealwright"
gate="$PWD/$build/cmd/sealwright-verify/sealwright-verify"
floor="$PWD/$build/bench/sealwright_floor"
corpus_bin="$PWD/$build/bench/sealwright_bench_corpus"
gather="$PWD/$build/bench/sealwright_bench_gather"
runner="$PWD/$build/bench/sealwright_bench"
maker="$PWD/$build/cmd/sealwright-manifest/sealwright-manifest"

mkdir -p "$scratch_parent"
scratch=$(mktemp -d "$scratch_parent/sealwright-bench.XXXXXX")
if [ "$keep" -eq 0 ]; then
  trap 'rm -rf "$scratch"' EXIT
else
  echo "Keeping the scratch directory $scratch" >&2
fi

# Inputs, two copies of the large file's output at a time, the tree.
need_mb=$(( big_mib * 4 + 500 ))
avail_mb=$(df -Pm "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$avail_mb" -lt "$need_mb" ]; then
  echo "bench: $scratch has ${avail_mb} MB free, the run needs about ${need_mb} MB" >&2
  exit 1
fi

echo "== Corpora in $scratch" >&2
mkdir -p "$scratch/keys" "$scratch/big" "$scratch/lines"
for bits in 2048 4096; do
  openssl genrsa -out "$scratch/keys/private-$bits.pem" "$bits" 2>/dev/null
  openssl rsa -in "$scratch/keys/private-$bits.pem" -pubout \
    -out "$scratch/keys/public-$bits.pem" 2>/dev/null
done
# The 2048-bit public key after 80,000 lines that each open a PEM block and
# none of which is closed: the block finder must pass over them in linear
# time.
{
  awk 'BEGIN { for (i = 0; i < 80000; i++) print "-----BEGIN X-----" }'
  cat "$scratch/keys/public-2048.pem"
} >"$scratch/keys/public-2048-after-begins.pem"
"$corpus_bin" small "$scratch/small" "$small"
"$corpus_bin" big "$scratch/big/big.audit" "$big_mib"
"$corpus_bin" lines "$scratch/lines/lines.audit" "$lines"
# Tiny files for the tree: unsigned and signed audits, a text and a plugin.
"$corpus_bin" templates "$scratch/tpl"
mkdir -p "$scratch/tpl-signed"
"$floor" sign "$scratch/keys/private-2048.pem" "$scratch/tpl-signed" \
  "$scratch"/tpl/policy-*.audit 2>/dev/null
"$corpus_bin" tree "$scratch/tree" "$tree_top" "$tree_per_dir" \
  "$scratch/tpl-signed/policy-0.audit" "$scratch/tpl/policy-1.audit" \
  "$scratch/tpl-signed/policy-2.audit" "$scratch/tpl/notes.txt" \
  "$scratch/tpl-signed/policy-3.audit" "$scratch/tpl/policy-0.audit" \
  "$scratch/tpl-signed/policy-1.audit" "$scratch/tpl/plugin.nasl"

# A SoftHSM2 token holding the 2048-bit key, for the token row; without
# SoftHSM2 the row is left out and says so.
token_args=()
softhsm_module=""
for m in /usr/lib/softhsm/libsofthsm2.so /usr/local/lib/softhsm/libsofthsm2.so \
         /opt/homebrew/lib/softhsm/libsofthsm2.so; do
  [ -r "$m" ] && { softhsm_module=$m; break; }
done
if [ -n "$softhsm_module" ] && command -v softhsm2-util >/dev/null; then
  mkdir -p "$scratch/softhsm/tokens"
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$scratch/softhsm/tokens" >"$scratch/softhsm/softhsm2.conf"
  export SOFTHSM2_CONF="$scratch/softhsm/softhsm2.conf"
  softhsm2-util --init-token --free --label bench --so-pin sealwright-so \
    --pin sealwright-bench >/dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$scratch/keys/private-2048.pem" \
    -out "$scratch/softhsm/private-2048.p8"
  softhsm2-util --import "$scratch/softhsm/private-2048.p8" --token bench --label signer \
    --id 01 --pin sealwright-bench >/dev/null
  token_args=(--token-module "$softhsm_module")
else
  echo "bench: SoftHSM2 not found, leaving out the token row (scripts/deps.sh installs it)" >&2
fi

"$runner" --tool "$tool" --gate "$gate" --floor "$floor" --gather "$gather" --manifest "$maker" \
  --corpus "$scratch" --reps "$reps" ${token_args[@]+"${token_args[@]}"}
