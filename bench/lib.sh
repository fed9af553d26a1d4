# What the whisper benchmarks share. Each sources it right after
# `set -euo pipefail`:
#
#   . "$(dirname "$0")/lib.sh" NAME
#
# Defines:
#   here, root   the bench/ folder and the repository, as absolute paths;
#   fail TEXT    prints "NAME: TEXT" on standard error and exits 1;
#   whisper_cli_of BUILD
#                prints the path of whisper.cpp's own command-line program,
#                built from the very source, patches and configuration as the
#                whisper.cpp that BUILD's tool links (both come from one entry
#                of the cache of third-party builds, which BUILD names by its
#                link third_party/whisper), or fails saying what to build;
#   shape_arguments ARGS...
#                reads "[build-dir [SECONDS [SHAPE...]]]" into build (the
#                absolute build folder, default build), seconds (default 60)
#                and the array shapes (default base.en small.en);
#   whisper_beside_tool BUILD FOLDER SHAPE
#                makes FOLDER anew with BUILD's tool and, in its models/, a
#                model of SHAPE's dimensions with random weights, and prints
#                the model's path.

bench_name=$1
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

fail() { echo "$bench_name: $*" >&2; exit 1; }

shape_arguments() {
  build="$(cd "${1:-$root/build}" && pwd)"
  seconds="${2:-60}"
  shift $(($# > 2 ? 2 : $#))
  shapes=("$@")
  ((${#shapes[@]})) || shapes=(base.en small.en)
}

whisper_beside_tool() {
  local build=$1 folder=$2 shape=$3
  rm -rf "$folder"
  mkdir -p "$folder/models"
  "$build/make_whisper_model" "$folder/models/ggml-$shape.bin" "$shape" 1 >&2 ||
    fail "make_whisper_model $shape failed"
  cp "$build/vorn-speech" "$folder/vorn-speech"
  echo "$folder/models/ggml-$shape.bin"
}

whisper_cli_of() {
  local cli="$1/third_party/whisper/bin/whisper-cli"
  [[ -x "$cli" ]] || fail "no whisper-cli at $cli: build the tool in $1 first (scripts/build.sh)"
  echo "$cli"
}
