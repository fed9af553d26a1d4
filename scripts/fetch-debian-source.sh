#!/usr/bin/env bash
# Puts the source of one Debian source package, Debian's patches applied, in
# DEST (under .deps/, ignored by git), taking whatever revision Debian 12
# serves of the upstream version that cmake/versions.txt names. Safe to run
# again: quiet and quick while DEST holds the wanted revision. Needs root (or
# sudo) when it must add the source entry below or refresh apt's lists.
#
# Usage: scripts/fetch-debian-source.sh [--as-installed BINARY | --version VERSION]
#          [--upstream-only] PACKAGE DEST
#   PACKAGE: the source package; its line in cmake/versions.txt gives the
#     upstream version (Debian's form of it, e.g. "re2 20220601+dfsg").
#   --as-installed BINARY: take exactly the revision the installed binary
#     package BINARY (e.g. libavcodec-dev) was built from, so that what is
#     compiled here is the code of the library the other builds link.
#   --version VERSION: take exactly Debian version VERSION.
#   Neither: the newest revision apt's source index holds.
#   --upstream-only: only the upstream tarball of that revision (checked
#     against the same signed index), unpacked without Debian's packaging or
#     patches: for a library of which the build compiles a few parts of its
#     own choosing, none of which Debian patches.
#
# Debian's archive keeps only the newest revision of a package, so no
# revision is pinned here: a new Debian revision of the same upstream version
# is taken as it comes. A new upstream version stops the fetch with one line
# naming the line of cmake/versions.txt to update, so that the build never
# mixes versions silently.
#
# apt fetches the source from the archive and release that apt already uses
# for binaries, and checks every file against the hashes of the archive's
# signed index (apt-get source refuses a file that does not match).
#
# On success, DEST/.debian-version holds the Debian version fetched (one
# line, e.g. "7:5.1.9-0+deb12u1") and DEST/.complete one line: the sha256
# (lower-case hex) of the text made of `sha256sum` lines ("HASH  NAME") of
# the files the .dsc lists, sorted bytewise, each ending in a newline. It
# names the exact source, for caches and notices to key on.
#
# apt honours APT_CONFIG: with it set, the configuration it names is the
# caller's own (the tests' private apt, for one), so this neither adds a
# source entry to the machine's apt nor uses sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/versions.sh

installed= required= upstream_only=no
while [ $# -gt 0 ]; do
  case "$1" in
    --as-installed) installed=${2:?--as-installed needs a binary package}; shift 2 ;;
    --version) required=${2:?--version needs a Debian version}; shift 2 ;;
    --upstream-only) upstream_only=yes; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || {
  echo "usage: scripts/fetch-debian-source.sh [--as-installed BINARY | --version VERSION] [--upstream-only] PACKAGE DEST" >&2
  exit 2
}
package=$1 dest=$2
wanted=$(upstream_version "$package")

# Debian's version less its epoch and its revision.
upstream_of() {
  local version=${1#*:}
  printf '%s\n' "${version%-*}"
}
update_line="update the $package line of cmake/versions.txt"

if [ -n "$installed" ]; then
  status=$(dpkg-query -W -f='${Status}\n' "$installed" 2>/dev/null | sort -u || true)
  if [ "$status" != "install ok installed" ]; then
    echo "$installed is not installed: run scripts/setup.sh" >&2
    exit 1
  fi
  built_from=$(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$installed" | sort -u)
  if [ "$(wc -l <<<"$built_from")" -ne 1 ] || [ "${built_from%% *}" != "$package" ]; then
    echo "the installed $installed is not one build of Debian's $package ($built_from)" >&2
    exit 1
  fi
  required=${built_from#* }
fi
of_installed=${installed:+, the source of the installed $installed}
if [ -n "$required" ] && [ "$(upstream_of "$required")" != "$wanted" ]; then
  echo "Debian's $package is now $(upstream_of "$required") ($required$of_installed), not $wanted: $update_line" >&2
  exit 1
fi

# Left alone while it holds what is wanted: the exact revision when one is
# required, else any revision of the wanted upstream version.
if [ -f "$dest/.complete" ] && [ -f "$dest/.debian-version" ]; then
  have=$(cat "$dest/.debian-version")
  if [ -n "$required" ]; then
    [ "$have" != "$required" ] || exit 0
  else
    [ "$(upstream_of "$have")" != "$wanted" ] || exit 0
  fi
fi

sudo=
if [ -z "${APT_CONFIG:-}" ] && [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi

# The versions of PACKAGE in apt's source index, one a line.
indexed() {
  apt-cache showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u
}

# A deb-src entry for each Debian entry apt reads binaries from (same
# address, same suites), in a file of our own, written from the machine's
# own sources at run time so that it follows whatever mirror the machine
# uses. Both the one-line and the deb822 format are read.
source_list=/etc/apt/sources.list.d/vorn-speech-src.sources
add_source_entries() {
  local codename entries
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  entries=$(
    {
      # deb822: every enabled stanza of Types deb whose suites are this
      # release's, with its Types line turned into deb-src.
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$source_list" ] || continue
        awk -v codename="$codename" '
          function flush() {
            if (stanza != "" && is_deb && ours && enabled) printf "%s\n", stanza
            stanza = ""; is_deb = 0; ours = 0; enabled = 1
          }
          BEGIN { enabled = 1 }
          /^[[:space:]]*$/ { flush(); next }
          /^#/ { next }
          /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) is_deb = 1; stanza = stanza "Types: deb-src\n"; next }
          /^Suites:/ { if ($0 ~ ("[[:space:]]" codename)) ours = 1 }
          /^Enabled:[[:space:]]*no/ { enabled = 0 }
          { stanza = stanza $0 "\n" }
          END { flush() }' "$f"
      done
      # One-line format: "deb [options] URI suite components..." lines.
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v codename="$codename" '
          $1 == "deb" {
            i = 2; opts = ""
            if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ }; opts = opts " " $i; i++ }
            uri = $i; suite = $(i + 1); comps = ""
            for (j = i + 2; j <= NF; j++) comps = comps " " $j
            if (suite !~ ("^" codename)) next
            signed = ""
            if (match(opts, /signed-by=[^] ]*/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", uri, suite, comps
            if (signed != "") printf "Signed-By: %s\n", signed
            printf "\n"
          }' "$f"
      done
    })
  if [ -z "$entries" ]; then
    echo "apt has no Debian $codename entry to take a deb-src entry from" >&2
    exit 1
  fi
  echo "Adding apt source entries for Debian's sources ($source_list)"
  printf '%s\n' "$entries" | $sudo tee "$source_list" >/dev/null
}

refreshed=no
refresh() {
  echo "Refreshing apt's package lists"
  $sudo apt-get update -qq
  refreshed=yes
}

# Prints the revision to fetch, from the index as it stands. Returns 3 when
# the index cannot give it but refreshed lists may; fails with one line when
# nothing will.
choose() {
  local versions newest=
  versions=$(indexed)
  if [ -n "$required" ]; then
    if grep -qxF -- "$required" <<<"$versions"; then
      printf '%s\n' "$required"
      return
    fi
    [ "$refreshed" = yes ] || return 3
    for v in $versions; do
      if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
    done
    if [ -n "$newest" ] && dpkg --compare-versions "$newest" gt "$required"; then
      echo "Debian no longer serves $package $required$of_installed, only ${newest}: run scripts/setup.sh, which moves the installed packages to it" >&2
    else
      echo "apt's source index lacks $package $required$of_installed: the mirror's source and binary indexes are out of step; try again later" >&2
    fi
    exit 1
  fi
  for v in $versions; do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  if [ -z "$newest" ]; then
    [ "$refreshed" = yes ] || return 3
    echo "apt's source index has no package $package" >&2
    exit 1
  fi
  if [ "$(upstream_of "$newest")" != "$wanted" ]; then
    # Lists older than the archive may name an older upstream version.
    [ "$refreshed" = yes ] || return 3
    echo "Debian's $package is now $(upstream_of "$newest") ($newest), not $wanted: $update_line" >&2
    exit 1
  fi
  printf '%s\n' "$newest"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/files"
# apt run as root downloads as its own unprivileged user, who must be able
# to write here.
[ "$(id -u)" -ne 0 ] || chown _apt "$scratch/files" 2>/dev/null || true

# apt-get source takes what the lists say; lists older than the archive name
# a revision it no longer holds, so a failed fetch refreshes them once and
# chooses again.
fetch() {
  echo "Fetching Debian's $package $1 source into $dest"
  if [ "$upstream_only" = yes ]; then
    fetch_upstream "$1" >"$scratch/apt.log" 2>&1
    return
  fi
  (cd "$scratch/files" && apt-get source -qq --only-source --download-only "$package=$1") \
    >"$scratch/apt.log" 2>&1
}
# The upstream tarball alone: apt prints each file of the source with the
# hash its signed index gives, and its helper downloads it and refuses
# other bytes.
fetch_upstream() {
  local uris uri name hash
  uris=$(apt-get source -qq --only-source --print-uris "$package=$1") || return 1
  uris=$(grep -E "^'[^']*' [^ ]+\.orig\.tar\.[a-z0-9]+ " <<<"$uris") || {
    echo "E: the source of $package $1 has no upstream tarball"
    return 1
  }
  while read -r uri name _ hash; do
    uri=${uri//\'/}
    /usr/lib/apt/apt-helper download-file "$uri" "$scratch/files/$name" "$hash" || return 1
  done <<<"$uris"
}
if [ -z "${APT_CONFIG:-}" ] && [ ! -f "$source_list" ] && [ -z "$(indexed)" ]; then
  add_source_entries
  refresh
fi
# Sets version to the revision to fetch, refreshing the lists once if that
# may help.
choose_version() {
  local status=0
  version=$(choose) || status=$?
  if [ "$status" -eq 3 ]; then
    refresh
    version=$(choose)
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
}
choose_version
if ! fetch "$version"; then
  fetched=no
  if [ "$refreshed" = no ]; then
    refresh
    choose_version
    fetch "$version" && fetched=yes
  fi
  if [ "$fetched" = no ]; then
    grep -E '^(E|W):|mismatch' "$scratch/apt.log" >&2 || cat "$scratch/apt.log" >&2
    echo "apt-get source could not fetch $package $version as apt's signed index lists it" >&2
    exit 1
  fi
fi

if [ "$upstream_only" = yes ]; then
  # The tarballs apt checked; unpacked as one tree, their top folder dropped.
  files=$(cd "$scratch/files" && ls)
  digest=$(cd "$scratch/files" && sha256sum -- $files | LC_ALL=C sort | sha256sum | cut -d' ' -f1)
  mkdir "$scratch/source"
  for name in $files; do
    tar -xf "$scratch/files/$name" -C "$scratch/source" --strip-components=1 --no-same-owner || {
      echo "could not unpack $name of $package $version" >&2
      exit 1
    }
  done
else
  # The files the .dsc lists, which apt checked against the signed index.
  dsc=$(find "$scratch/files" -maxdepth 1 -name '*.dsc')
  files=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $3 }' "$dsc")
  [ -n "$files" ] || { echo "$dsc lists no files" >&2; exit 1; }
  digest=$(cd "$scratch/files" && sha256sum -- $files | LC_ALL=C sort | sha256sum | cut -d' ' -f1)

  # Unpacked with Debian's patches applied, as the packaged libraries were
  # built; dpkg-source checks the files once more against the .dsc's hashes
  # (its own signature cannot be checked here: Debian's uploader keys are not
  # installed, and apt's index already vouches for it).
  (cd "$scratch/files" && dpkg-source -q -x "$(basename "$dsc")" ../source >/dev/null 2>"$scratch/unpack.log") || {
    cat "$scratch/unpack.log" >&2
    echo "dpkg-source could not unpack $package $version" >&2
    exit 1
  }
fi
printf '%s\n' "$version" >"$scratch/source/.debian-version"
printf '%s\n' "$digest" >"$scratch/source/.complete"
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$scratch/source" "$dest"
