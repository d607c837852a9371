#!/usr/bin/env bash
# bash tests/install/readme_token_test.sh SOURCE_DIR TOOL_DIR...
#
# Runs the README's SoftHSM2 walk-through as written (the fenced blocks
# after the "readme-test: token walk-through" and "readme-test: token public
# key" markers) over a copy of examples/audits as policies/, with the built
# tools first on PATH: every command must succeed, the gate must pass the
# release, sealed with its manifest through the token, with the exported
# public key, and the key id that the walk-through
# prints from the token must be the exported key's.
set -u
source_dir=$1
shift
PATH="$(IFS=:; echo "$*"):$PATH"
readme="$source_dir/README.md"

block_after() {
  awk -v marker="$1" '
    index($0, marker) { found = 1; next }
    found && /^ *```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
walk=$(block_after "readme-test: token walk-through")
export_key=$(block_after "readme-test: token public key")
if [ -z "$walk" ] || [ -z "$export_key" ]; then
  echo "FAIL: no token walk-through in the README"
  exit 1
fi
module=$(sed -n 's/^module=\([^ ]*\).*/\1/p' <<<"$walk")
for tool in softhsm2-util pkcs11-tool openssl; do
  if ! command -v "$tool" >/dev/null || [ ! -r "$module" ]; then
    echo "SoftHSM2 not installed; token walk-through not run"
    exit 0
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-readme-token.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$source_dir/examples/audits" "$scratch/policies"
if ! (cd "$scratch" && bash -eu -o pipefail -c "$walk"$'\n'"$export_key") >"$scratch/output" 2>&1; then
  cat "$scratch/output"
  echo "FAIL: the token walk-through failed"
  exit 1
fi
last=$(tail -n 1 "$scratch/output")
want="3 files: 3 ok, 0 invalid, 0 unsigned, 0 refused, 0 unreadable, 0 missing, 0 extra, 0 weak, 0 special, 0 changed, 0 unfinished; rollback not checked"
if [ "$last" != "$want" ]; then
  cat "$scratch/output"
  echo "FAIL: the gate's last line is [$last], not [$want]"
  exit 1
fi
id=$(sealwright-verify --print-key-id -k "$scratch/public.key")
if ! grep -qx "$id" "$scratch/output"; then
  cat "$scratch/output"
  echo "FAIL: the walk-through printed no key id $id"
  exit 1
fi
echo "token walk-through passed"
