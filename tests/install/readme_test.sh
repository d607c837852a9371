#!/usr/bin/env bash
# bash tests/install/readme_test.sh SOURCE_DIR TOOL_DIR...
#
# Runs the README's quick path as a new user would, so the text cannot drift
# from what works: the fenced block after the "readme-test: quick path"
# marker runs in a scratch directory that holds a copy of examples/, with the
# built tools (sealwright and the gate) first on PATH, and the last lines it
# writes, standard output and error together, must be the block after the
# "readme-test: output" marker, time stamps aside. Also checks that
# the first sealwright command comes within the README's first 60 lines and
# that the Debian package list it names is the one scripts/deps.sh installs.
set -u
source_dir=$1
shift
tool_path=$(IFS=:; echo "$*")
readme="$source_dir/README.md"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The lines of the first fenced block after the line holding marker $1.
block_after() {
  awk -v marker="$1" '
    index($0, marker) { found = 1; next }
    found && /^ *```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}

# Log lines without their leading "YYYY/MM/DD HH:MM:SS ".
without_time() {
  sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##'
}

commands=$(block_after "readme-test: quick path")
expected=$(block_after "readme-test: output" | without_time)
[ -n "$commands" ] || fail "no quick path block in the README"
[ -n "$expected" ] || fail "no output block for the quick path in the README"

first=$(awk '/^ *```/ { inside = !inside; next }
             inside && /^ *sealwright / { print NR; exit }' "$readme")
if [ -z "$first" ] || [ "$first" -gt 60 ]; then
  fail "the first sealwright command is on line ${first:-none}, not within the first 60"
fi

if ! command -v openssl >/dev/null; then
  echo "openssl not installed; quick path not run"
  exit $((failures > 0))
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The user's directory: others may look into it, as into a home directory,
# and new files get the usual mode.
chmod 755 "$scratch"
umask 022
cp -R "$source_dir/examples" "$scratch/examples"
export PATH="$tool_path:$PATH"

# The samples come unsigned: the quick path signs them.
if ! sealwright -C -k "$source_dir/tests/fixtures/keys/public.pem" "$scratch/examples/audits" \
     2>&1 | without_time | grep -qx 'No signature:      3'; then
  fail "the samples under examples/audits are not all unsigned"
fi

# quick_path RUN: runs the quick path in the scratch directory; its last
# lines must be the README's. One after the other, the commands' writes land
# in the order they were made: the log of the tool goes to standard error,
# the gate's report to standard output.
quick_path() {
  if ! (cd "$scratch" && bash -eu -o pipefail -c "$commands") >"$scratch/output" 2>&1; then
    cat "$scratch/output"
    fail "$1: the quick path failed"
    return
  fi
  local lines got
  lines=$(wc -l <<<"$expected")
  got=$(tail -n "$lines" "$scratch/output" | without_time)
  if [ "$got" != "$expected" ]; then
    fail "$1: the quick path ends with:"$'\n'"$got"$'\n'"the README shows:"$'\n'"$expected"
  fi
}
# A second run starts from an empty release and keeps the key it made.
quick_path "first run"
key_sum=$(cksum <"$scratch/private.key" 2>/dev/null)
quick_path "second run"
if [ "$(cksum <"$scratch/private.key" 2>/dev/null)" != "$key_sum" ]; then
  fail "the second run of the quick path replaced private.key"
fi
if [ "$(ls -l "$scratch/private.key" 2>/dev/null | cut -c1-10)" != "-rw-------" ]; then
  fail "private.key is readable by others: $(ls -l "$scratch/private.key")"
fi

# What it ships is readable by others: the gate, run as another user,
# gives the same report.
as_nobody() {  # runs the command line $1 in the scratch directory as nobody
  (cd "$scratch" && runuser -u nobody -- bash -c "$1")
}
gate_line=$(grep '^sealwright-verify --manifest ' <<<"$commands" | sed 's/ *#.*//')
if [ "$(id -u)" -ne 0 ] || ! id nobody >/dev/null 2>&1 || ! command -v runuser >/dev/null; then
  echo "not root, or no user nobody or runuser: the gate not run as another user"
elif ! as_nobody "sealwright-verify --version" >/dev/null 2>&1; then
  echo "nobody cannot run the built gate here: the gate not run as another user"
else
  gate_as_nobody=1
  got=$(as_nobody "$gate_line" 2>&1)
  if [ "$got" != "$expected" ]; then
    fail "the gate as another user printed:"$'\n'"$got"$'\n'"the README shows:"$'\n'"$expected"
  fi
fi

# The Troubleshooting rows a command can show. trouble README_TEXT OUTPUT
# COMMAND: the table names README_TEXT, and COMMAND, run in a copy of the
# quick path's directory, prints OUTPUT.
troubleshooting=$(sed -n '/^## Troubleshooting/,/^## [^T]/p' "$readme")
trouble() {
  local out
  grep -qF -- "$1" <<<"$troubleshooting" || fail "Troubleshooting has no row for [$1]"
  rm -rf "$scratch/trouble"
  mkdir "$scratch/trouble"
  (cd "$scratch" && cp -Rp examples signed private.key public.key release.manifest trouble/)
  out=$(cd "$scratch/trouble" && bash -c "$3" 2>&1)
  if ! grep -qF -- "$2" <<<"$out"; then
    fail "[$3] printed:"$'\n'"$out"$'\n'"not: $2"
  fi
}
if [ -f "$scratch/private.key" ]; then
  # A key of the project's own: one made afresh each run would, about one
  # run in 256, decrypt under the wrong passphrase into bytes with a valid
  # padding pattern and fail to parse instead.
  msg="Invalid private key: failed to decrypt private key: decryption password incorrect"
  trouble "$msg" "$msg" \
    "cp '$source_dir/tests/fixtures/keys/private-aes-256-cbc.pem' enc.key &&
     sealwright -k enc.key signed"
  msg="Invalid private key: failed to decode private key"
  trouble "$msg" "$msg" ": >empty.key && sealwright -k empty.key signed"
  msg="Invalid public key: failed to decode public key"
  trouble "$msg" "$msg" \
    "echo 'ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ user@host' >id_rsa.pub &&
     sealwright -C -k id_rsa.pub signed"
  ed25519="openssl genpkey -algorithm ed25519 -out ed.key && openssl pkey -in ed.key -pubout -out ed.pub"
  msg="Invalid public key: failed to convert parsed public key"
  trouble "$msg" "$msg" "$ed25519 && sealwright -C -k ed.pub signed"
  msg="sealwright-verify: invalid public key: failed to convert parsed public key"
  trouble "$msg" "$msg" "$ed25519 && sealwright-verify -k ed.pub signed"
  msg="Invalid private key: not an RSA private key"
  trouble "$msg" "$msg" "$ed25519 && sealwright -k ed.key signed"
  msg="sealwright-verify: release.manifest is not a signed manifest: "
  trouble "$msg" "$msg" "sealwright-verify --list signed >release.manifest && $gate_line"
  msg="Unabled to find files: stat -C: no such file or directory"
  trouble "$msg" "$msg" "sealwright signed -C"
  trouble "refused    <path>: not an audit file" "refused    signed/NOTES.txt: not an audit file" \
    "echo 'release notes' >signed/NOTES.txt &&
     sealwright-manifest -k private.key --name policies -o release.manifest signed && $gate_line"
  trouble "ERROR: File does not appear to be an .audit file - <name>" \
    "ERROR: File does not appear to be an .audit file - NOTES.txt" \
    "echo 'release notes' >signed/NOTES.txt && sealwright -k private.key -R signed"
  for row in "changed    <path>: SHA-256 differs from the manifest's" \
             "extra      <path>.signed: not listed in the manifest"; do
    trouble "$row" "${row//<path>/signed/unix/ssh-hardening.audit}" \
      "rm -rf signed && cp -R examples/audits signed && sealwright -k private.key signed &&
       $gate_line"
  done
  # A release readable by its owner alone, gated by another user.
  if [ -n "${gate_as_nobody:-}" ]; then
    trouble "sealwright-verify: invalid public key: open public.key: permission denied" \
      "sealwright-verify: invalid public key: open public.key: permission denied" \
      "chmod 600 public.key && runuser -u nobody -- $gate_line"
    trouble "sealwright-verify: reading the manifest: open release.manifest: permission denied" \
      "sealwright-verify: reading the manifest: open release.manifest: permission denied" \
      "chmod 600 release.manifest && runuser -u nobody -- $gate_line"
    trouble "unreadable <path>: open <path>: permission denied" \
      "unreadable signed/password-policy.audit: open signed/password-policy.audit: permission denied" \
      "chmod 600 signed/password-policy.audit && runuser -u nobody -- $gate_line"
  fi
fi

# The package lists, against what scripts/deps.sh installs: the build block
# is what --build installs, both blocks together what the plain form does.
packages_in() {  # the package names of the block after marker $1, sorted
  block_after "$1" | tr -d '\\' | tr ' ' '\n' | sed -n '/^install$/,$p' | sed 1d |
    grep -v -e '^$' -e '^-' | LC_ALL=C sort
}
build_listed=$(packages_in "readme-test: the Debian packages of scripts/deps.sh --build")
test_listed=$(packages_in "readme-test: the Debian packages scripts/deps.sh adds for the tests")
build_installed=$(bash "$source_dir/scripts/deps.sh" --build --list | LC_ALL=C sort)
all_installed=$(bash "$source_dir/scripts/deps.sh" --list | LC_ALL=C sort)
all_listed=$(printf '%s\n' "$build_listed" "$test_listed" | LC_ALL=C sort)
if [ -z "$build_listed" ] || [ "$build_listed" != "$build_installed" ]; then
  fail "the README's packages for building differ from scripts/deps.sh --build:" \
       "README [$(echo $build_listed)], deps.sh [$(echo $build_installed)]"
fi
if [ -z "$test_listed" ] || [ "$all_listed" != "$all_installed" ]; then
  fail "the README's Debian packages differ from scripts/deps.sh:" \
       "README [$(echo $all_listed)], deps.sh [$(echo $all_installed)]"
fi

exit $((failures > 0))
