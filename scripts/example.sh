#!/usr/bin/env bash
# Builds the tools and runs their main job on a ready example: throwaway key
# pairs sign the sample audits under examples/, then the signatures are
# checked with the public keys. Once with a plain private key, once with a
# passphrase-protected one (legacy encrypted PEM, passphrase in a file).
# The first signed release then goes through the gate, which passes it, and
# a tampered copy of it, which the gate fails with status 1.
# The tools are built in build-example/, so that the test builds in build/
# keep their configuration.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --build
bash scripts/build.sh build-example -DSEALWRIGHT_TESTS=OFF -DSEALWRIGHT_BENCH=OFF
tool="$PWD/build-example/cmd/sealwright/sealwright"
gate="$PWD/build-example/cmd/sealwright-verify/sealwright-verify"
seal="$PWD/build-example/cmd/sealwright-manifest/sealwright-manifest"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-example.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
umask 077

echo "== Making a throwaway 2048-bit key pair in $scratch"
openssl genrsa -out "$scratch/private.key" 2048 2>/dev/null
openssl rsa -in "$scratch/private.key" -pubout -out "$scratch/public.key" 2>/dev/null

# The release recipe of the README: a copy of the tree, signed in place so
# that the tree's layout is kept, then sealed with its signed manifest.
echo "== Copying examples/audits to $scratch/signed, signing it in place and sealing it"
cp -R examples/audits "$scratch/signed"
"$tool" -k "$scratch/private.key" -R "$scratch/signed"
(cd "$scratch" && "$seal" -k private.key --name examples -o release.manifest signed)

echo "== Checking the signed files"
"$tool" -C -k "$scratch/public.key" "$scratch/signed"

echo "== Gating the signed release"
(cd "$scratch" && "$gate" --manifest release.manifest -k public.key --name examples \
  --state gate.state signed)
echo "-> the gate passed the release (exit status 0)"

echo "== Gating a tampered copy: a line added to a signed file, a stray file"
mkdir "$scratch/tampered"
cp -R "$scratch/signed" "$scratch/release.manifest" "$scratch/public.key" "$scratch/tampered/"
echo "# added after signing" >>"$scratch/tampered/signed/password-policy.audit"
echo "release notes" >"$scratch/tampered/signed/NOTES.txt"
status=0
(cd "$scratch/tampered" && "$gate" --manifest release.manifest -k public.key signed) || status=$?
if [ "$status" -ne 1 ]; then
  echo "-> the gate exited with status $status on the tampered copy, expected 1" >&2
  exit 1
fi
echo "-> the gate failed the tampered copy (exit status 1), as it must"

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
