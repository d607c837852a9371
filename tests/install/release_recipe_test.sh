#!/usr/bin/env bash
# bash tests/install/release_recipe_test.sh SOURCE_DIR TOOL_DIR...
#
# Runs the README's release recipe (the fenced block after the
# "readme-test: release recipe" marker) against broken releases: each must
# make the gate exit with status 1 and name the failure with its verdict,
# and the good release must pass with 0. The
# recipe's steps are taken from the README by what they do (copy the tree,
# sign it, seal it with its manifest, gate it), so that a case can break the
# release between two of them.
set -u
# The sequence of each seal is then the clock's, as a release's would be.
unset SOURCE_DATE_EPOCH
source_dir=$1
shift
PATH="$(IFS=:; echo "$*"):$PATH"
readme="$source_dir/README.md"

recipe=$(awk '
  index($0, "readme-test: release recipe") { found = 1; next }
  found && /^ *```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$readme")
step() {  # the recipe's one line that matches the extended regex $1
  local lines
  lines=$(grep -E -- "$1" <<<"$recipe")
  if [ "$(grep -c . <<<"$lines")" -ne 1 ]; then
    echo "FAIL: the release recipe has no single line matching [$1]:"$'\n'"$recipe" >&2
    return 1
  fi
  echo "$lines"
}
copy=$(step '^[^#]*cp -R policies signed') &&
  sign=$(step '^sealwright [^#]*-R') &&
  seal=$(step '^sealwright-manifest ') &&
  gate=$(step '^sealwright-verify [^#]*--manifest') || exit 1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-recipe.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
keys="$source_dir/tests/fixtures/keys"
cp "$keys/private.pem" "$scratch/private.key"
cp "$keys/public.pem" "$scratch/public.key"
# The tree: the samples, and a policy that has the name of one in another
# folder, which -o would write over it.
cp -R "$source_dir/examples/audits" "$scratch/source"
mkdir "$scratch/source/windows"
sed 's/Unix/Windows/' "$scratch/source/unix/ssh-hardening.audit" \
  >"$scratch/source/windows/ssh-hardening.audit"

failures=0
# release NAME VERDICT BEFORE_SIGNING BEFORE_SEALING AFTER_SEALING [SIGN]:
# runs the recipe in a fresh directory with the shell commands
# BEFORE_SIGNING between copying and signing, BEFORE_SEALING between
# signing and making the manifest, AFTER_SEALING between that and the gate,
# and SIGN in place of the recipe's signing line when given. VERDICT ok: the
# gate must exit with 0; any other: with 1, reporting a file with that
# verdict.
release() {
  local name=$1 verdict=$2 before=$3 unsealed=$4 after=$5 signing=${6:-$sign}
  local dir="$scratch/$name" status=0
  mkdir "$dir"
  cp "$scratch/private.key" "$scratch/public.key" "$dir/"
  cp -R "$scratch/source" "$dir/policies"
  (cd "$dir" && bash -eu -c "$copy
$before
$signing
$unsealed
$seal
$after") >"$dir/log" 2>&1 || {
    cat "$dir/log"
    echo "FAIL: $name: the release could not be made"
    failures=$((failures + 1))
    return
  }
  (cd "$dir" && bash -eu -c "$gate") >"$dir/report" 2>&1 || status=$?
  local want=1
  [ "$verdict" = ok ] && want=0
  if [ "$status" -ne "$want" ] ||
     { [ "$verdict" != ok ] && ! grep -qE "^$verdict  *(signed/|release\.manifest: )" "$dir/report"; }; then
    cat "$dir/report"
    echo "FAIL: $name: the gate exited with $status, expected $want and a $verdict file"
    failures=$((failures + 1))
  fi
}

inject='echo "script_id(12345);" >> signed/unix/file-permissions.audit'
# Signs signed/unix/file-permissions.audit anew as the tool would with -2,
# whatever its content: the SHA-256 signature covers the content and its
# length as 4 big-endian bytes. The tool itself refuses plugin content.
resign='f=signed/unix/file-permissions.audit
sed 1,2d "$f" > content
n=$(wc -c < content)
length=$(printf "\\%03o" $((n >> 24 & 255)) $((n >> 16 & 255)) $((n >> 8 & 255)) $((n & 255)))
signature=$({ cat content; printf "$length"; } | openssl dgst -sha256 -sign private.key |
            od -An -v -tx1 | tr -d " \n")
{ printf "#TRUST-RSA-SHA256 %s\n" "$signature"; cat content; } > "$f"'
release good ok '' '' ''
release plugin-line-after-signing refused '' "$inject" ''
release plugin-line-before-signing refused "$inject" '' ''
release plugin-line-after-sealing changed '' '' "$inject"
if command -v openssl >/dev/null; then
  # The first shows that the signature made here is good; with a plugin
  # line under it the file is refused all the same.
  release resigned-by-hand ok '' "$resign" ''
  release plugin-line-signed-by-hand refused '' "$inject
$resign" ''
fi
release stray-file extra '' '' 'echo "release notes" > signed/NOTES.txt'
release policy-missing missing '' '' 'rm signed/unix/ssh-hardening.audit'
release sha1-only weak '' 'sealwright -1 -k private.key -R signed/password-policy.audit' ''
release copied-over-another changed '' '' \
  'cp signed/unix/ssh-hardening.audit signed/windows/ssh-hardening.audit'
release older-release manifest '' '' \
  'cp release.manifest old.manifest && sleep 1 && rm -rf signed && cp -R policies signed &&
   sealwright -k private.key -R signed &&
   sealwright-manifest -k private.key --name policies -o release.manifest signed &&
   sealwright-verify --manifest release.manifest -k public.key --name policies \
     --state gate.state signed >/dev/null && mv old.manifest release.manifest'

exit $((failures > 0))
