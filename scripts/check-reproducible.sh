#!/usr/bin/env bash
# Proves that TARGET's bundle is reproducible: anyone who builds this commit
# with the same Debian packages gets the very bytes in dist/SHA256SUMS.
#
# It clones the commit twice, into folders with long, unusual names, and
# runs scripts/build-bundle.sh TARGET in each:
# - the first with the machine's cache of third-party builds, as it is;
# - the second with an empty cache of its own (so FFmpeg, whisper.cpp and
#   the Windows libraries are compiled again, in other folders), without
#   ccache, under a clock 397 days ahead (faketime), in another time zone
#   and locale, and with another umask.
# Each bundle must name none of its build's folders
# (tests/whole_binary/build_paths_test.sh). Then it prints either each
# archive's one sha256, or, for each archive that differs, the files inside
# it that differ and what differs in them (diffoscope), and any Debian
# package whose version differs between the two builds' notices.
#
# With --against FOLDER it builds once, as the second build above, and
# compares with the archives in FOLDER (a release's, or another machine's
# dist/): the same report, naming the packages that differ.
#
# Usage: scripts/check-reproducible.sh TARGET [--against FOLDER] [--keep]
#   --keep: leave the clones and logs (their folder is printed).
# Both builds' dist/SHA256SUMS (FOLDER's, with --against) must list the
# same archives of TARGET, at least one, each there with its listed sum.
# Exit status: 0 when all archives are the same, 1 when any differs, when
# the two lists name different archives or none, or a build fails, 2 for a
# wrong use.
# The second build compiles every third-party part again: it takes as long
# as a first build on a new machine (docs/measurements.md has the times).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
# shellcheck source=scripts/lib/archive_lists.sh
source scripts/lib/archive_lists.sh

usage="usage: scripts/check-reproducible.sh linux-x86_64|linux-arm64|windows-x86_64 [--against FOLDER] [--keep]"
target= against= keep=no
while [ $# -gt 0 ]; do
  case "$1" in
    --against) against=$(cd "${2:?$usage}" && pwd); shift ;;
    --keep) keep=yes ;;
    linux-x86_64|linux-arm64|windows-x86_64) target=$1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$target" ] || { echo "$usage" >&2; exit 2; }

scripts/setup.sh --reproducible --target "$target"
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "Checking the commit $commit: changes not committed are not in it"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-reproducible.XXXXXX")
if [ "$keep" = no ]; then
  trap 'rm -rf "$scratch"' EXIT
else
  echo "Keeping the clones and logs in $scratch"
fi
unusual() { od -An -N6 -tx1 /dev/urandom | tr -d ' \n'; }

# build LABEL FOLDER [COMMAND-PREFIX...]: clones the commit into FOLDER and
# builds TARGET's bundle there, run through COMMAND-PREFIX (environment,
# clock); then checks that no installed file names a folder of that build.
build() {
  local label=$1 folder=$2 log=$scratch/$1.log
  shift 2
  echo "Building the $label bundle in $folder (log: ${log##*/})"
  git clone --quiet "$repo" "$folder"
  git -C "$folder" checkout --quiet --detach "$commit"
  local started=$SECONDS
  # The third-party sources are fetched first, as they are: Debian's
  # unpacking fails under a changed clock, and what is fetched is checked
  # against its pinned digest anyway.
  if ! (cd "$folder" && scripts/fetch-whisper.sh && scripts/fetch-ffmpeg.sh &&
        { [ "$target" != windows-x86_64 ] || scripts/windows-libraries.sh --fetch; } &&
        "$@" scripts/build-bundle.sh "$target") >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "the $label build failed (above)" >&2
    exit 1
  fi
  echo "  built in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
  (cd "$folder" && tests/whole_binary/build_paths_test.sh "$target") | sed 's/^/  /'
}

if [ -n "$against" ]; then
  first_dist=$against
  first_name=$against
else
  first=$scratch/first-checkout-of-vorn-speech-$(unusual)
  build first "$first"
  first_dist=$first/dist
  first_name="the first build"
fi
second=$scratch/a-second-checkout-in-another-folder-$(unusual)/vorn-speech
second_cache=$scratch/an-empty-cache-of-third-party-builds-$(unusual)
build second "$second" env VORN_DEPS_CACHE="$second_cache" CCACHE_DISABLE=1 \
  TZ=Pacific/Chatham LC_ALL=C LANG=C sh -c 'umask 027 && exec "$@"' umask-027 \
  faketime -f +397d

# TARGET's archives: both builds must list the same ones, none missing,
# each matching its sum, or the comparison proves nothing.
if ! names=$(same_archive_lists "$target" "$first_dist" "$second/dist"); then
  echo "Not reproducible: the two builds did not make the same set of archives (above)"
  exit 1
fi
mapfile -t archives <<<"$names"
differing=()
for archive in "${archives[@]}"; do
  cmp -s "$first_dist/$archive" "$second/dist/$archive" || differing+=("$archive")
done
if [ ${#differing[@]} -eq 0 ]; then
  echo "Reproducible: both builds of $commit made the same archives"
  (cd "$second/dist" && grep -F -f <(printf '  %s\n' "${archives[@]}") SHA256SUMS)
  exit 0
fi

# What differs: the files in each archive, then each differing file.
unpack() {  # unpack ARCHIVE FOLDER
  mkdir -p "$2"
  case "$1" in
    *.zip) python3 -m zipfile -e "$1" "$2" ;;
    *) tar -xzf "$1" -C "$2" ;;
  esac
}
listing() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum); }
for archive in "${differing[@]}"; do
  [ -f "$first_dist/$archive" ] || continue
  echo "== $archive differs:"
  echo "   $(sha256sum <"$first_dist/$archive" | cut -c1-64) ($first_name)"
  echo "   $(sha256sum <"$second/dist/$archive" | cut -c1-64) (the second build)"
  a=$scratch/unpacked/first/$archive b=$scratch/unpacked/second/$archive
  unpack "$first_dist/$archive" "$a"
  unpack "$second/dist/$archive" "$b"
  same_files=yes
  while read -r path; do
    same_files=no
    echo "-- $path"
    if [ ! -f "$a/$path" ] || [ ! -f "$b/$path" ]; then
      echo "   only in one of the two"
      continue
    fi
    diffoscope --no-progress --text - --max-text-report-size 6000 "$a/$path" "$b/$path" |
      sed -n '3,40p' || true
  done < <(diff <(listing "$a") <(listing "$b") | sed -n 's/^[<>] [0-9a-f]\{64\}  \.\///p' | LC_ALL=C sort -u)
  if [ "$same_files" = yes ]; then
    echo "   every file inside is the same: the archive's own entries differ"
    diffoscope --no-progress --text - --max-text-report-size 6000 "$first_dist/$archive" \
      "$second/dist/$archive" | sed -n '3,30p' || true
  fi
done

# Debian packages whose versions the two bundles' notices give differently:
# with other versions, other bytes are expected.
versions() {  # versions NOTICES.md: "component version" lines
  awk '/^## / { name = substr($0, 4); sub(/ \(Debian [0-9]+ source package\)$/, "", name)
                gsub(/ /, "_", name) }
       /^- Version: / { print name, $3 }' "$1" | LC_ALL=C sort
}
notice=vorn-speech-*/share/doc/vorn-speech/NOTICES.md
# shellcheck disable=SC2086
if first_notices=$(ls $scratch/unpacked/first/*/$notice 2>/dev/null | head -n1) &&
   second_notices=$(ls $scratch/unpacked/second/*/$notice 2>/dev/null | head -n1) &&
   [ -n "$first_notices" ] && [ -n "$second_notices" ]; then
  join -a1 -a2 -e '(none)' -o 0,1.2,2.2 <(versions "$first_notices") <(versions "$second_notices") |
    awk -v first="$first_name" '$2 != $3 {
      printf "package %s differs: %s in %s, %s in the second build\n", $1, $2, first, $3 }'
fi
echo "Not reproducible: ${#differing[@]} of ${#archives[@]} archives differ (above)"
exit 1
