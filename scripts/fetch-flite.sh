#!/usr/bin/env bash
# Puts flite's source in .deps/flite-VERSION/ (ignored by git; VERSION from
# cmake/versions.txt), from which the build compiles the English lexicon and
# letter-to-sound rules that pronounce a vocabulary file's words for the
# default engine (cmake/flite.cmake). Safe to run again: quiet and quick
# while the source there is the wanted version. Needs root (or sudo) when it
# must add the source entry or refresh apt's lists
# (scripts/fetch-debian-source.sh).
#
# The upstream tarball of Debian's flite package, checked against the
# archive's signed index; Debian's patches are not applied, so what is
# compiled is upstream's code as released.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/versions.sh

version=$(upstream_version flite)
dest=.deps/flite-$version
scripts/fetch-debian-source.sh --upstream-only flite "$dest"
grep -q "^#define FLITE_PROJECT_VERSION \"$version\"" "$dest/include/flite_version.h" || {
  echo "the source in $dest is not flite $version" >&2
  exit 1
}
