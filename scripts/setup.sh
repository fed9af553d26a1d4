#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Safe to run again: it does nothing (and prints nothing) when all are present.
#
# Usage: scripts/setup.sh [--training] [--target TARGET]
#   --training: also Debian's PyTorch, for retraining the test whisper models
#   (models/closed-vocabulary/) and for the closed-vocabulary benchmark's
#   checking set, and the prose and estimator that make the punctuation
#   model again (models/punctuation/); nothing else needs them.
#   --target TARGET: also what cross-building the bundle for TARGET and
#   running it under emulation need (scripts/build-bundle.sh):
#   linux-arm64 is Debian's arm64 cross compiler, the arm64 builds of the
#   libraries the tool links (installed beside the machine's own, which
#   adds arm64 to dpkg's architectures) and qemu's user-mode emulator;
#   windows-x86_64 is the MinGW-w64 cross compiler, what building the
#   engine's libraries from Debian's sources needs
#   (scripts/windows-libraries.sh, which this then runs) and wine.
set -euo pipefail

training=no
target=
while [ $# -gt 0 ]; do
  case "$1" in
    --training) training=yes ;;
    --target) target="${2:?--target needs a target}"; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

packages=(
  build-essential cmake pkg-config
  # applies our patches to the pinned whisper.cpp (patches/whisper.cpp/)
  patch
  libgtest-dev libgmock-dev
  # the speech engine and its US-English model
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # the word list that says which words are written with a capital, and
  # the interpreter that tabulates it at build time
  wamerican python3
  # audio decoding: the shared libraries for the Debug and sanitizer
  # builds; the assembler for the static audio-only FFmpeg that the Release
  # build compiles from Debian's source (scripts/fetch-ffmpeg.sh)
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev nasm
  # regular expressions for the time-span parser
  libre2-dev
  # Unicode grapheme clusters, so that whisper's words are never cut inside
  # a character and its marks
  libunistring-dev
  # fuzzing and sanitizer runtimes (scripts/fuzz.sh), and the JSON reader
  # the document fuzzer checks its output with
  clang libclang-rt-dev nlohmann-json3-dev
  # the reference engine CLI and its LibriVox clips, for the benchmark
  pocketsphinx pocketsphinx-testdata time bc
  # telephone copies and synthetic voices for the benchmarks and for
  # regenerating the telephone adaptation (models/telephone/), and the
  # model-training tools that estimate it
  ffmpeg sox libsox-fmt-all flite festival festvox-kdlpc16k festvox-kallpc16k
  festvox-us-slt-hts espeak-ng sphinxtrain sphinxbase-utils
  # one real voice's phone prompts, as 8 kHz masters and as wideband G.722
  # copies of the same takes: the telephone benchmark's real-speech set
  asterisk-core-sounds-en-wav asterisk-core-sounds-en-g722
  # the words of those prompts, the written benchmark's references
  asterisk-core-sounds-en
  # the trained whisper model's checking set (bench/trained_whisper_benchmark.sh)
  python3-numpy
)
if [ "$training" = yes ]; then
  # torch's matrix products run several times faster on OpenBLAS's threaded
  # build than on the reference library it otherwise gets
  packages+=(python3-torch libopenblas0-pthread)
  packages+=(debian-handbook fortunes irstlm)
fi

case "$target" in
  ""|linux-x86_64) ;;
  linux-arm64)
    packages+=(crossbuild-essential-arm64 qemu-user-static
      libpocketsphinx-dev:arm64 libsphinxbase-dev:arm64 libre2-dev:arm64 libunistring-dev:arm64)
    ;;
  windows-x86_64)
    packages+=(g++-mingw-w64-x86-64-posix wine wine64
      bison autoconf automake libtool unicode-data perl)
    ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac

# npm only fetches the pinned whisper.cpp source below.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  echo "Installing: ${missing[*]}"
  # A package of another architecture ("libre2-dev:arm64") needs that
  # architecture known to dpkg before apt-get update reads its lists.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\(.*\)$/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$(dirname "$0")/fetch-whisper.sh"
"$(dirname "$0")/fetch-ffmpeg.sh"
[ "$target" != windows-x86_64 ] || "$(dirname "$0")/windows-libraries.sh"
