#!/usr/bin/env bash
# Speed of the whisper engine beside whisper.cpp's own whisper-cli, built
# from the same source, patches and configuration, on the two models trained
# here, which hear real words (random weights decode made-up tokens and fall
# back at every temperature, so they cannot measure decoding speed):
#   - synthetic-language (tests/fixtures/whisper/synthetic-language/), on its
#     checking set's dense speech (tests/model_recipes/synthetic_language/);
#   - closed-vocabulary (tests/fixtures/whisper/model/), on
#     tests/fixtures/whisper/heldout-speech.flac, in a voice it never heard.
# For each: one window of dense speech (29.5 s), ten minutes of the same
# speech joined, and a 5-second clip, each from process start to document.
#
# Programs, each with the run's cores as threads:
#   the tool:            vorn-speech --input FILE --locale en, from a copy
#                        of the binary with the model in models/ beside it;
#   whisper-cli:         whisper.cpp's own program as its release ships it:
#                        the pinned release without our patches
#                        (scripts/fetch-whisper.sh --unpatched), built here
#                        with the options the tool's whisper.cpp is built with
#                        (read from cmake/whisper.cmake); -ml 1 -sow -np (one
#                        word per segment) and its default decoding: beam
#                        search of 5, temperature fallback, the earlier text
#                        as the next stretch's prompt;
#   whisper-cli -mc 0:   the same without the earlier text, as the tool
#                        decodes (on ten minutes the default loses most words
#                        once a stretch's prompt misleads the next);
#   patched -mc 0:       whisper-cli -mc 0 built from the tool's own patched
#                        whisper.cpp, which shows what the tool itself adds
#                        around the same engine.
#
# Printed per run: wall, user and system seconds and peak memory
# (/usr/bin/time, one run each); words written; threads started (strace,
# a run of its own); and whisper.cpp's passes, counted in a debugger at its
# functions in a run of its own (bench/whisper_passes.gdb, x86-64): encoder
# passes (one per 30 s stretch decoded), decodings (a prompt pass each; the
# decodings beyond one per encoder pass are temperature fallbacks) and
# decoder steps. Then the 5-second clip's wall time by stages, the tool
# beside whisper-cli (bench/whisper_stages.py, in a debugger): model read,
# state set-up, mel spectrogram, encoder, decoder, word alignment, and the
# rest (process start, audio, document).
#
# Usage: bench/trained_whisper_speed.sh [BUILD_DIR]   (default build)
# Needs: a configured build; sox, numpy, gdb and strace (scripts/setup.sh
# --bench). Takes about 20 minutes on two idle cores.
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/require.sh"
require_setup --bench

. "$(dirname "$0")/lib.sh" trained_whisper_speed
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
threads=$(nproc)

cmake --build "$build" --target vorn-speech -j2 >/dev/null || fail "building vorn-speech failed"
patched_cli="$(whisper_cli_of "$build")"

echo "building whisper-cli from the release as it ships..." >&2
"$root/scripts/fetch-whisper.sh" --unpatched "$work/release" || fail "unpacking whisper.cpp failed"
# The options of the tool's own whisper.cpp build, those of cmake/whisper.cmake's
# ExternalProject that name no CMake variable (the build type is set here).
mapfile -t options < <(awk '/CMAKE_ARGS/ {on = 1; next} /[$][{]arg_OPTIONS[}]/ {on = 0} on' "$root/cmake/whisper.cmake" |
  sed 's/#.*//' | tr ' ' '\n' | grep -- '^-D' | grep -v '[$][{]')
((${#options[@]} >= 10)) || fail "cannot read whisper.cpp's build options from cmake/whisper.cmake"
cmake -S "$work/release" -B "$work/release-build" -DCMAKE_BUILD_TYPE=Release -DGGML_VULKAN=OFF "${options[@]}" \
  >"$work/release.log" 2>&1 &&
  cmake --build "$work/release-build" --target whisper-cli -j"$threads" >>"$work/release.log" 2>&1 ||
  { tail -n 20 "$work/release.log" >&2; fail "building the release's whisper-cli failed"; }
whisper_cli="$work/release-build/bin/whisper-cli"

echo "making the recordings..." >&2
(cd "$root/tests/model_recipes" && /usr/bin/python3 -m synthetic_language.checking_set "$work/set" >/dev/null) ||
  fail "making the checking set failed"
# make_inputs NAME FIRST LIST...: NAME-window.wav (FIRST's first 29.5 s),
# NAME-clip.wav (its first 5 s) and NAME-ten.wav (LIST joined over and over,
# cut at 600 s), all 16 kHz mono 16-bit.
make_inputs() {
  local name=$1 first=$2
  shift 2
  local as=(-r 16000 -c 1 -b 16)
  sox "$first" "${as[@]}" "$work/$name-window.wav" trim 0 29.5
  sox "$first" "${as[@]}" "$work/$name-clip.wav" trim 0 5
  local joined=()
  while ((${#joined[@]} * 25 < 600)); do joined+=("$@"); done
  sox "${joined[@]}" "${as[@]}" "$work/$name-ten.wav" trim 0 600
}
make_inputs synthetic "$work/set/short-0.wav" "$work"/set/short-*.wav
make_inputs closed "$root/tests/fixtures/whisper/heldout-speech.flac" "$root/tests/fixtures/whisper/heldout-speech.flac"

# words FILE KIND: the words a document holds (vorn: segments; cli: its -oj
# segments' words).
words() {
  python3 - "$1" "$2" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8", errors="replace"))
texts = [s["text"] for s in doc["segments"]] if sys.argv[2] == "vorn" else [s["text"] for s in doc["transcription"]]
print(sum(len(t.split()) for t in texts))
PY
}

row() {  # model input program command...
  local model=$1 input=$2 program=$3 kind=vorn out="$work/out.json"
  shift 3
  [[ $program == tool ]] || kind=cli
  rm -f "$work/out.json" "$work/cli.json"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/stdout" 2>"$work/stderr" ||
    { tail -n 5 "$work/stderr" >&2; fail "$program failed on $input"; }
  if [[ $kind == vorn ]]; then cp "$work/stdout" "$out"; else out="$work/cli.json"; fi
  read -r wall user sys peak <"$work/time"
  local written
  written=$(words "$out" "$kind")
  strace -f -qq --seccomp-bpf -c -e trace=clone,clone3 -o "$work/strace" "$@" >/dev/null 2>&1 ||
    fail "$program failed under strace"
  local started
  started=$(awk '$NF ~ /^clone3?$/ {n += $4} END {print n + 0}' "$work/strace")
  gdb -q -batch -x "$here/whisper_passes.gdb" --args "$@" >"$work/gdb" 2>&1 || true
  local enc prompts steps
  read -r enc prompts steps < <(sed -n 's/^passes: encoder \([0-9]*\), decoder prompts \([0-9]*\), decoder steps \([0-9]*\).*/\1 \2 \3/p' "$work/gdb")
  [[ -n ${enc:-} ]] || fail "no passes counted for $program on $input (see bench/whisper_passes.gdb)"
  printf "%-18s %-8s %-18s %7.2f %7.2f %6.2f %5.1f%% %7.1f %6d %6d %5d %5d %6d\n" \
    "$model" "$input" "$program" "$wall" "$user" "$sys" "$(bc -l <<<"100 * $sys / ($user + $sys)")" \
    "$(bc -l <<<"$peak / 1024")" "$written" "$started" "$enc" "$((prompts - enc))" "$steps"
}

# stages MODEL PROGRAM COMMAND...: one run in a debugger, its wall time by
# whisper.cpp's stages (bench/whisper_stages.py), as a line of the second
# table.
stages() {
  local model=$1 program=$2
  shift 2
  gdb -q -batch -x "$here/whisper_stages.py" --args "$@" >"$work/gdb" 2>&1 || true
  local line
  line=$(sed -n 's/^stages: //p' "$work/gdb")
  [[ -n $line ]] || fail "no stages timed for $program (see bench/whisper_stages.py)"
  printf "%-18s %-18s %s\n" "$model" "$program" "$line" >>"$work/stages"
}
: >"$work/stages"

printf "%s threads; each row one run (passes and threads from runs of their own)\n" "$threads"
printf "%-18s %-8s %-18s %7s %7s %6s %6s %7s %6s %6s %5s %5s %6s\n" \
  model input program "wall s" "user s" "sys s" "sys %" "peak MB" words threads enc fallb steps
for model in synthetic closed; do
  case $model in
    synthetic) file="$root/tests/fixtures/whisper/synthetic-language/ggml-synthetic-language.bin" ;;
    closed) file="$root/tests/fixtures/whisper/model/ggml-closed-vocabulary.bin" ;;
  esac
  [[ -f $file ]] || fail "no model at $file"
  rm -rf "$work/bin"
  mkdir -p "$work/bin/models"
  cp "$build/vorn-speech" "$work/bin/"
  cp "$file" "$work/bin/models/"
  for input in window ten clip; do
    audio="$work/$model-$input.wav"
    cli=("$whisper_cli" -m "$file" -l en -t "$threads" -ml 1 -sow -np -oj -of "$work/cli" -f "$audio")
    row "$model" "$input" tool "$work/bin/vorn-speech" --input "$audio" --locale en
    row "$model" "$input" whisper-cli "${cli[@]}"
    row "$model" "$input" "whisper-cli -mc 0" "${cli[@]}" -mc 0
    row "$model" "$input" "patched -mc 0" "$patched_cli" "${cli[@]:1}" -mc 0
  done
  audio="$work/$model-clip.wav"
  stages "$model" tool "$work/bin/vorn-speech" --input "$audio" --locale en
  stages "$model" whisper-cli "$whisper_cli" -m "$file" -l en -t "$threads" -ml 1 -sow -np \
    -oj -of "$work/cli" -f "$audio"
done

echo
echo "The 5-second clip by stages, seconds of wall time in a debugger (bench/whisper_stages.py):"
cat "$work/stages"
