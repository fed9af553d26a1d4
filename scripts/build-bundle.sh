#!/usr/bin/env bash
# Builds the bundle an application ships for one target, from this checkout:
# installs what that needs (once), builds the self-contained Release build in
# build-TARGET/ (the machine's own target in build/, as scripts/build.sh
# does), lays its install tree out in dist/TARGET/ and packs that into
# dist/vorn-speech-VERSION-TARGET.tar.gz, whose one top folder is
# vorn-speech-VERSION-TARGET/.
#
# Usage: scripts/build-bundle.sh TARGET
#   TARGET: linux-x86_64 (this machine's own) or linux-arm64 (cross-built
#   with cmake/toolchains/linux-arm64.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-}"
case "$target" in
  linux-x86_64) dir=build; cmake_args=() ;;
  linux-arm64)
    dir=build-$target
    # No tests in a cross build: its test runner would be a program of the
    # other architecture; tests/whole_binary/cross_test.sh runs the whole
    # tool under emulation instead.
    cmake_args=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$target.cmake -DBUILD_TESTING=OFF)
    ;;
  *) echo "usage: scripts/build-bundle.sh linux-x86_64|linux-arm64" >&2; exit 2 ;;
esac

scripts/setup.sh --target "$target"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target vorn-speech

version=$(sed -n 's/^project(vorn-speech VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vorn-speech-$version-$target
rm -rf "dist/$target" "dist/$name.tar.gz"
cmake --install "$dir" --prefix "dist/$target" >/dev/null
tar -C dist --transform "s|^$target|$name|" --owner=0 --group=0 --sort=name \
  -czf "dist/$name.tar.gz" "$target"
echo "dist/$target/ and dist/$name.tar.gz"
