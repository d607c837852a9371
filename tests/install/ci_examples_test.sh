#!/usr/bin/env bash
# bash tests/install/ci_examples_test.sh SOURCE_DIR TOOL_DIR...
#
# Runs the signing and gate blocks of the CI examples (examples/ci/*.yml,
# the block scalar after each "ci-test: sign" and "ci-test: gate" comment)
# with the built tools first on PATH, in a scratch repository laid out as
# the examples expect: the gate must pass the release they sign (0), fail it
# once a signed file changed (1), and refuse to start with another pinned
# key id (2). The private key must stay outside the checkout, where a link
# committed under its name would carry it into the policies, and be gone
# from the runner's temporary directory once the block ends, failed or not.
# And no example pins a revision this repository does not have.
set -u
source_dir=$1
shift
PATH="$(IFS=:; echo "$*"):$PATH"

# The lines of the block scalar ("run: |", "- |") after the comment
# "# ci-test: $2" in file $1, without their common indentation.
block_after() {
  awk -v marker="# ci-test: $2" '
    function indent(line) { match(line, /^ */); return RLENGTH }
    !found && index($0, marker) { found = 1; next }
    found && !inside && /\|$/ { inside = 1; key = indent($0); next }
    inside && /^ *$/ { print ""; next }
    inside && indent($0) <= key { exit }
    inside { if (!cut) cut = indent($0); print substr($0, cut + 1) }' "$1"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-ci.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
keys="$source_dir/tests/fixtures/keys"
key_id=$(sealwright-verify --print-key-id -k "$keys/public.pem") || exit 1
other_id=$(printf '%064d' 0)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_gate NAME WANT: runs the gate block in the current directory, expecting
# exit status WANT.
run_gate() {
  local status=0
  bash -eu -c "$gate" >"$scratch/report" 2>&1 || status=$?
  if [ "$status" -ne "$2" ]; then
    cat "$scratch/report"
    fail "$example: $1: the gate exited with $status, expected $2"
  fi
}

for file in "$source_dir"/examples/ci/*.yml; do
  example=$(basename "$file")
  sign=$(block_after "$file" sign)
  gate=$(block_after "$file" gate)
  if [ -z "$sign" ] || [ -z "$gate" ] || ! grep -q '^sealwright-verify ' <<<"$gate"; then
    fail "$example: no signing or gate block found"
    continue
  fi
  repo="$scratch/${example%.yml}"
  runner_temp="$scratch/${example%.yml}.tmp"
  mkdir "$repo" "$runner_temp"
  cp -R "$source_dir/examples/audits" "$repo/policies"
  cp "$keys/public.pem" "$repo/public.key"
  # Links a pull request could commit where a key file might be written.
  for name in private.key signing.key key.pem; do
    ln -s "policies/leaked-$name.audit" "$repo/$name"
  done
  (
    cd "$repo" || exit 1
    # sign_block KEY: runs the signing block with the private key KEY, as
    # GitHub hands a secret over (text) or GitLab a File variable (the name
    # of a file the runner wrote into its temporary directory).
    sign_block() {
      local secret=$1
      case $example in
      gitlab*)
        secret="$runner_temp/SIGNING_KEY"
        printf '%s\n' "$1" >"$secret"
        ;;
      esac
      SIGNING_KEY=$secret RUNNER_TEMP=$runner_temp bash -eu -c "$sign" >"$scratch/sign.log" 2>&1
    }
    # key_left WHEN: fails when the key is anywhere in the checkout or still
    # in the runner's temporary directory.
    key_left() {
      local found
      found=$(grep -rl --exclude-dir=.git -e 'PRIVATE KEY' . "$runner_temp" 2>/dev/null)
      if [ -n "$found" ]; then
        fail "$example: $1: the private key was left in: $(echo $found)"
      fi
    }
    if sign_block $'-----BEGIN PRIVATE KEY-----\nbroken\n-----END PRIVATE KEY-----'; then
      fail "$example: the signing block passed with a broken key"
    fi
    key_left "signing failed"
    if ! sign_block "$(cat "$keys/private.pem")"; then
      cat "$scratch/sign.log"
      fail "$example: the signing block failed"
      exit $((failures > 0))
    fi
    key_left "signed"
    SEALWRIGHT_KEY_ID=$key_id run_gate "signed release" 0
    SEALWRIGHT_KEY_ID=$other_id run_gate "another key id pinned" 2
    echo '# changed after signing' >>signed/password-policy.audit
    SEALWRIGHT_KEY_ID=$key_id run_gate "tampered release" 1
    if ! grep -q '^changed    signed/password-policy.audit: ' "$scratch/report"; then
      cat "$scratch/report"
      fail "$example: the tampered file is not reported changed"
    fi
    exit $((failures > 0))
  ) || failures=$((failures + 1))
done

# Every revision the examples pin (ref: of actions/checkout, rev: of
# pre-commit) is the placeholder or one that exists in this repository: a
# tag that was never made fails the job that copies it.
while IFS= read -r pin; do
  revision=$(sed -E 's/^[^:]*: *([^ #]*).*/\1/' <<<"${pin#*:}")
  [ "$revision" = "<commit>" ] && continue
  if ! git -C "$source_dir" rev-parse --verify -q "$revision^{commit}" >/dev/null 2>&1; then
    fail "$(cut -d: -f1 <<<"$pin"): pins $revision, which this repository does not have"
  fi
done < <(grep -HE '^ *(ref|rev): ' "$source_dir"/examples/ci/*.yml "$source_dir/README.md")

exit $((failures > 0))
