#!/usr/bin/env bash
# Builds the tool and runs its main job on a ready example: throwaway key
# pairs sign the sample audits under examples/, then the signatures are
# checked with the public keys. Once with a plain private key, once with a
# passphrase-protected one (legacy encrypted PEM, passphrase in a file).
# The tool is built in build-example/, so that the test builds in build/
# keep their configuration.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh build-example -DSEALWRIGHT_TESTS=OFF -DSEALWRIGHT_BENCH=OFF
tool="$PWD/build-example/cmd/sealwright/sealwright"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-example.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
umask 077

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

echo "== Making a passphrase file and a key encrypted with it (legacy PEM form)"
openssl rand -base64 32 >"$scratch/passphrase.txt"
openssl genrsa -traditional -aes256 -passout "file:$scratch/passphrase.txt" \
  -out "$scratch/encrypted.key" 2048 2>/dev/null
openssl rsa -in "$scratch/encrypted.key" -passin "file:$scratch/passphrase.txt" \
  -pubout -out "$scratch/encrypted-public.key" 2>/dev/null
head -3 "$scratch/encrypted.key"

echo "== Signing with the encrypted key into $scratch/signed-encrypted"
"$tool" -k "$scratch/encrypted.key" -p "$scratch/passphrase.txt" \
  -o "$scratch/signed-encrypted" examples/audits

echo "== Checking those with its public key"
"$tool" -C -k "$scratch/encrypted-public.key" "$scratch/signed-encrypted"
