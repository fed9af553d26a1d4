#!/usr/bin/env bash
# Puts the pinned FFmpeg source in .deps/ (ignored by git), where the build
# compiles the audio-only static FFmpeg that the self-contained Release build
# links (cmake/ffmpeg.cmake). Safe to run again: quiet and quick once the
# source is there. Needs root (or sudo) the first time only, to add the
# source entry (scripts/fetch-debian-source.sh) and refresh apt's lists.
#
# The source is Debian's own ffmpeg package, the very version whose shared
# libraries the other builds link: the same code (Debian's patches applied)
# decodes every file the same way in both. apt fetches it from the archive
# and release that apt already uses for binaries, checked against the
# archive's signed index; the tarball is checked once more against the hash
# pinned here, so the build always compiles the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

version=5.1.9
debian_version=7:5.1.9-0+deb12u1
orig=ffmpeg_${version}.orig.tar.xz
orig_sha256=d9b593bb2ba93d4b50f74177e0cdcd41747e708596367deed0c30348a71dd176
debian=ffmpeg_${version}-0+deb12u1.debian.tar.xz
debian_sha256=71b20472ecd2764bc98e3229d34c0f7c8dcfe4a6cbacc23fd5604c23bac04632
dest=.deps/ffmpeg-$version

[ -f "$dest/.complete" ] && exit 0

scripts/fetch-debian-source.sh ffmpeg "$debian_version" "$dest" \
  "$orig=$orig_sha256" "$debian=$debian_sha256"
grep -qx "$version" "$dest/RELEASE" || {
  echo "the source in $dest is not FFmpeg $version" >&2
  exit 1
}
