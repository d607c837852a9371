#!/usr/bin/env bash
# bash tests/install/precommit_hook_test.sh SOURCE_DIR TOOL_DIR...
#
# Runs the hook of .pre-commit-hooks.yaml with pre-commit itself
# (`pre-commit try-repo`) in a scratch repository of signed audit files laid
# out as the hook expects, with the built tools first on PATH: it must pass
# the signed files, and fail once a signed file changed. Then the README's
# .pre-commit-config.yaml, pointed at a local clone of this repository and
# pinned to its commit as the README says, must do the same under
# `pre-commit run`.
set -u
source_dir=$1
shift
PATH="$(IFS=:; echo "$*"):$PATH"

skip() {
  echo "$*; pre-commit hook not run"
  exit 0
}

# Debian's pre-commit package, or one from the Python registry when that
# answers quickly; nothing else is fetched.
pre_commit=(pre-commit)
if ! command -v pre-commit >/dev/null; then
  command -v python3 >/dev/null || skip "neither pre-commit nor python3 installed"
  if ! python3 -m pre_commit --version >/dev/null 2>&1; then
    python3 -c 'import socket; socket.create_connection(("pypi.org", 443), timeout=3)' \
      2>/dev/null || skip "pre-commit not installed and the Python registry not reachable"
    python3 -m pip install --user --quiet pre-commit >/dev/null 2>&1 ||
      skip "pre-commit not installed and pip could not install it"
  fi
  pre_commit=(python3 -m pre_commit)
fi
command -v git >/dev/null || skip "git not installed"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sealwright-pre-commit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# pre-commit keeps its clones under PRE_COMMIT_HOME; git takes nothing from
# the user's or the system's configuration.
export PRE_COMMIT_HOME="$scratch/cache" HOME="$scratch/home" GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
mkdir "$HOME"

# The hook's repository: what pre-commit needs of this one.
hooks="$scratch/hooks"
git init -q "$hooks" &&
  cp "$source_dir/.pre-commit-hooks.yaml" "$hooks/" &&
  git -C "$hooks" add .pre-commit-hooks.yaml &&
  git -C "$hooks" commit -qm hooks || exit 1

# A repository of signed audit files, as the hook's comment lays it out.
audits="$scratch/audits"
git init -q "$audits" || exit 1
cd "$audits" || exit 1
cp -R "$source_dir/examples/audits" signed
cp "$source_dir/tests/fixtures/keys/public.pem" public.key
sealwright -k "$source_dir/tests/fixtures/keys/private.pem" -R signed 2>/dev/null &&
  sealwright-manifest -k "$source_dir/tests/fixtures/keys/private.pem" --name audits \
    -o release.manifest signed &&
  git add . && git commit -qm audits || exit 1

failures=0
# hook WANT NAME: the hook over the whole repository must exit WANT.
hook() {
  local status=0
  "${pre_commit[@]}" try-repo "$hooks" sealwright-verify --all-files >"$scratch/output" 2>&1 ||
    status=$?
  if [ "$status" -ne "$1" ]; then
    cat "$scratch/output"
    echo "FAIL: $2: pre-commit exited with $status, expected $1"
    failures=$((failures + 1))
  fi
}

hook 0 "signed files"
echo '# changed after signing' >>signed/unix/ssh-hardening.audit
git add signed
hook 1 "a signed file changed"
if ! grep -q '^changed  *signed/unix/ssh-hardening.audit: ' "$scratch/output"; then
  cat "$scratch/output"
  echo "FAIL: the hook's output does not name the changed file"
  failures=$((failures + 1))
fi

# The README's configuration, with the repository's address and the
# commit it pins filled in: a clone of this repository where there is one
# (what it has committed), else the hook's repository above.
readme="$source_dir/README.md"
config=$(awk '
  index($0, "readme-test: pre-commit config") { found = 1; next }
  found && /^ *```/ { if (inside) exit; inside = 1; match($0, /^ */); cut = RLENGTH; next }
  inside { print substr($0, cut + 1) }' "$readme")
clone="$scratch/clone"
if ! git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null ||
   ! git clone -q "$source_dir" "$clone" 2>/dev/null ||
   [ ! -f "$clone/.pre-commit-hooks.yaml" ]; then
  rm -rf "$clone"
  clone=$hooks
fi
commit=$(git -C "$clone" rev-parse HEAD)
if ! grep -q 'rev: <commit>$' <<<"$config" || ! grep -q 'repo: https://example.invalid/' <<<"$config"; then
  echo "FAIL: no .pre-commit-config.yaml block with a repository and a <commit> to pin in the README"
  exit 1
fi
sed -e "s#repo: https://example.invalid/[^ ]*#repo: $clone#" -e "s#rev: <commit>\$#rev: $commit#" \
  <<<"$config" >.pre-commit-config.yaml
git checkout -q HEAD -- signed
git add .pre-commit-config.yaml && git commit -qm config || exit 1

# run WANT NAME: pre-commit run over the whole repository must exit WANT.
run() {
  local status=0
  "${pre_commit[@]}" run --all-files >"$scratch/output" 2>&1 || status=$?
  if [ "$status" -ne "$1" ]; then
    cat .pre-commit-config.yaml "$scratch/output"
    echo "FAIL: the README's configuration: $2: pre-commit exited with $status, expected $1"
    failures=$((failures + 1))
  fi
}
run 0 "signed files"
echo '# changed after signing' >>signed/unix/ssh-hardening.audit
git add signed
run 1 "a signed file changed"

exit $((failures > 0))
