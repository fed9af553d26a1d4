#!/usr/bin/env bash
# The reproducibility check's comparison of two builds' archive lists
# (scripts/lib/archive_lists.sh), on made-up dist folders: it passes only
# when both list the same archives of the target, at least one, each there
# with its sum; another target's archives do not count.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/archive_lists.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
target=linux-x86_64

# dist FOLDER NAME...: a dist folder holding the archives NAME (their own
# names as their bytes) and a SHA256SUMS that lists them.
dist() {
  local folder=$scratch/$1
  shift
  mkdir -p "$folder"
  for name in "$@"; do echo "$name" >"$folder/$name"; done
  (cd "$folder" && { [ $# -eq 0 ] || sha256sum -- "$@"; } >SHA256SUMS)
}
# expect CASE pass|fail FIRST SECOND [TEXT]: the comparison's verdict, and
# TEXT in what it says.
expect() {
  local name=$1 verdict=$2 said status=0
  said=$(same_archive_lists "$target" "$scratch/$3" "$scratch/$4" 2>&1) || status=$?
  if { [ "$verdict" = pass ] && [ $status -ne 0 ]; } || { [ "$verdict" = fail ] && [ $status -eq 0 ]; } ||
     ! grep -qF -- "${5:-}" <<<"$said"; then
    echo "FAIL: $name: expected $verdict${5:+ saying \"$5\"}, got status $status:"
    echo "$said"
    failures=$((failures + 1))
  fi
}

main=vorn-speech-0.1.0-linux-x86_64.tar.gz
gpu=vorn-speech-0.1.0-linux-x86_64-vulkan.tar.gz
dist both "$main" "$gpu"
dist both-again "$main" "$gpu"
dist main-only "$main"
dist with-other-targets "$main" "$gpu" vorn-speech-0.1.0-linux-arm64.tar.gz vorn-speech-0.1.0-windows-x86_64.zip
dist none
dist only-other-targets vorn-speech-0.1.0-linux-arm64.tar.gz
mkdir -p "$scratch/no-list" && echo x >"$scratch/no-list/$main"
dist stale "$main" "$gpu" && echo changed >"$scratch/stale/$gpu"
dist gone "$main" "$gpu" && rm "$scratch/gone/$gpu"

expect "the same archives" pass both both-again "$gpu"
expect "another target's archives do not count" pass with-other-targets both "$main"
expect "one the second build lacks" fail both main-only "only in $scratch/both: $gpu"
expect "one the first build lacks" fail main-only both "only in $scratch/both: $gpu"
expect "an empty list" fail none none "lists no linux-x86_64 archive"
expect "a list of other targets only" fail only-other-targets only-other-targets "lists no linux-x86_64 archive"
expect "no list" fail no-list both "SHA256SUMS cannot be read"
expect "a listed archive changed since" fail both stale "does not have the sum"
expect "a listed archive gone" fail gone both "which is not there"

[ $failures -eq 0 ] && echo "all cases as expected"
exit $((failures > 0))
