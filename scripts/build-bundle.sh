#!/usr/bin/env bash
# Builds the bundle an application ships for one target, from this checkout:
# installs what that needs (once), builds the self-contained Release build in
# build-TARGET/ (the machine's own target in build/, as scripts/build.sh
# does), lays its install tree out in dist/TARGET/ and packs that into
# dist/vorn-speech-VERSION-TARGET.tar.gz (.zip for Windows, the form its
# users unpack without other tools), whose one top folder is
# vorn-speech-VERSION-TARGET/. Where the target has the whisper engine's
# GPU part, dist/TARGET/ holds it too, and it is packed apart, into
# dist/vorn-speech-VERSION-TARGET-vulkan.tar.gz (.zip), with the same top
# folder: unpacked over the bundle, it puts the part where the tool looks.
# dist/SHA256SUMS then lists the sums of every archive in dist/. The same
# commit, built with the same Debian packages, gives the same bytes in any
# folder, at any time, by any user (scripts/check-reproducible.sh proves it).
#
# Usage: scripts/build-bundle.sh TARGET [CMAKE_OPTION...]
#   TARGET: linux-x86_64 (this machine's own), linux-arm64 or windows-x86_64
#   (cross-built with cmake/toolchains/TARGET.cmake).
#   CMAKE_OPTION: passed on to CMake, such as a changed FFmpeg or
#   libunistring to link (RELINKING.md in the bundle's notices).
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-}"
shift || true
source scripts/lib/bundle_target.sh
case "$target" in
  linux-x86_64) cmake_args=() ;;
  linux-arm64|windows-x86_64)
    # No tests in a cross build: its test runner would be a program of the
    # other architecture; tests/whole_binary/cross_test.sh runs the whole
    # tool under emulation instead.
    # Absolute: CMake makes a relative one absolute only in a new folder.
    cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake" -DBUILD_TESTING=OFF)
    ;;
  *) echo "usage: scripts/build-bundle.sh linux-x86_64|linux-arm64|windows-x86_64 [CMAKE_OPTION...]" >&2; exit 2 ;;
esac
dir=$(bundle_build_folder "$target")

scripts/setup.sh --target "$target"
# Every time recorded in the bundle is the commit's (archive entries), so a
# rebuild of the same commit gives the same bytes (scripts/check-reproducible.sh).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "build-bundle.sh: not a git checkout: set SOURCE_DATE_EPOCH to the source's time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" "$@" >/dev/null
# The whisper engine's GPU part, where the target has it (VORN_WHISPER_VULKAN).
targets=(--target vorn-speech)
if grep -q '^VORN_WHISPER_VULKAN:BOOL=ON' "$dir/CMakeCache.txt"; then
  targets+=(--target vorn-speech-vulkan)
fi
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"

version=$(sed -n 's/^project(vorn-speech VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vorn-speech-$version-$target
case "$target" in
  windows-*) archive=$name.zip ;;
  *) archive=$name.tar.gz ;;
esac
# The GPU part (about 50 MB, nearly all of it shaders) goes into an archive
# of its own, which unpacks into the bundle's folder: an application that
# wants the whisper engine on the GPU ships both.
case "$target" in
  windows-*) part=bin/vorn-speech-vulkan.dll part_archive=$name-vulkan.zip ;;
  *) part=lib/vorn-speech/vorn-speech-vulkan.so part_archive=$name-vulkan.tar.gz ;;
esac
rm -rf "dist/$target" "dist/$archive" "dist/$part_archive"
cmake --install "$dir" --prefix "dist/$target" >/dev/null
# The GPU part and the rest are split in a scratch copy; the archives are
# written with the commit's time, sorted, with fixed owners and modes
# (scripts/lib/pack_archive.py).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pack() {  # pack ARCHIVE FOLDER: FOLDER's contents under the top folder $name
  python3 scripts/lib/pack_archive.py "dist/$1" "$2" "$name"
}
if [ -f "dist/$target/$part" ]; then
  mkdir -p "$scratch/part/$(dirname "$part")" "$scratch/main"
  cp -a "dist/$target/." "$scratch/main/"
  mv "$scratch/main/$part" "$scratch/part/$part"
  rmdir "$scratch/main/$(dirname "$part")" 2>/dev/null || true
  pack "$archive" "$scratch/main"
  pack "$part_archive" "$scratch/part"
  echo "dist/$target/ (with the GPU part), dist/$archive and dist/$part_archive"
else
  pack "$archive" "dist/$target"
  echo "dist/$target/ and dist/$archive"
fi
# The sums users check a download or their own rebuild against
# (`sha256sum -c SHA256SUMS`): every bundle archive in dist/, in a fixed order.
(
  cd dist
  find . -maxdepth 1 -type f -name 'vorn-speech-*' \( -name '*.tar.gz' -o -name '*.zip' \) -printf '%f\n' |
    LC_ALL=C sort | xargs -r sha256sum -- > SHA256SUMS.partial
  mv SHA256SUMS.partial SHA256SUMS
)
echo "dist/SHA256SUMS"
