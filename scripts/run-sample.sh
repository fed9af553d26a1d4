#!/usr/bin/env bash
# Sets up, builds, and transcribes the speech sample that ships with the
# project, printing the tool's one line of JSON on standard output. What
# setup and the build do goes to standard error: the first build compiles
# FFmpeg and whisper.cpp and takes minutes, and should be seen doing it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh vorn-speech >&2
exec build/vorn-speech --input samples/sense-and-sensibility.flac "$@"
