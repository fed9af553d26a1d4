#!/usr/bin/env bash
# Installs what the build needs (once) and builds into build/: the
# self-contained Release build, as scripts/test.sh makes it.
#
# Usage: scripts/build.sh [TARGET...]
#   TARGET: only these CMake targets (vorn-speech: the tool alone, without
#   the tests and the whisper engine's GPU part); all by default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# CMake's progress shows: a first build also compiles FFmpeg and
# whisper.cpp (unless their cache has them), which takes minutes.
echo "Building build/vorn-speech"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
