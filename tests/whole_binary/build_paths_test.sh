#!/usr/bin/env bash
# No file of TARGET's bundle (dist/TARGET/, made by scripts/build-bundle.sh)
# names a folder of the machine that built it: the checkout, the build
# folder, the cache of third-party builds, any checkout's third-party
# sources, or the home folder. Those paths
# would reach every user of every application that ships the bundle, and
# make a rebuild in another folder differ (cmake/build_paths.cmake maps them
# away). The folders are looked for in the build's CMakeCache.txt first, so
# a search that cannot see them fails rather than passes.
#
# Usage: tests/whole_binary/build_paths_test.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/../.."

target=${1:?usage: tests/whole_binary/build_paths_test.sh TARGET}
source scripts/lib/bundle_target.sh
build=$(bundle_build_folder "$target")
[ -d "dist/$target" ] || { echo "FAIL: dist/$target is missing (run scripts/build-bundle.sh $target first)" >&2; exit 1; }
cache=$(sed -n 's/^VORN_DEPS_CACHE:PATH=//p' "$build/CMakeCache.txt")
# Also any checkout's fetched sources (.deps/), so that a third-party build
# made in another checkout is caught too.
also=(--also /.deps/)
case "${HOME:-/}" in /) ;; *) also+=(--also "$HOME/") ;; esac
if ! python3 tests/whole_binary/find_build_paths.py --control "$build/CMakeCache.txt" \
    --folder "$PWD" --folder "$PWD/$build" --folder "$cache" "${also[@]}" "dist/$target"; then
  echo "FAIL: the $target bundle names a build folder (above)" >&2
  exit 1
fi
echo "no build folder named in dist/$target/"
