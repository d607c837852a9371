#!/usr/bin/env bash
# Builds the tool and runs its main job on a ready example: a throwaway key
# pair signs the sample audits under examples/, then the signatures are
# checked with the public key.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh build -DSEALWRIGHT_TESTS=OFF
tool="$PWD/build/cmd/sealwright/sealwright"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-example.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "== Making a throwaway 2048-bit key pair in $scratch"
openssl genrsa -out "$scratch/private.key" 2048 2>/dev/null
openssl rsa -in "$scratch/private.key" -pubout -out "$scratch/public.key" 2>/dev/null

echo "== Signing examples/audits into $scratch/signed"
"$tool" -k "$scratch/private.key" -o "$scratch/signed" examples/audits

echo "== Checking the signed files"
"$tool" -C -k "$scratch/public.key" "$scratch/signed"

echo "== The top of one signed file"
head -3 "$scratch/signed/password-policy.audit" | cut -c1-72
echo "..."
