#!/usr/bin/env bash
# Wall and processor time of a transcription when it does not have the
# machine to itself, as desktop applications run the tool: alone; beside one
# process that keeps a core busy (a build, a video call); and two runs at
# once (a queue of files), each started with every core and again with its
# share of them (VORN_CORES). For the whisper engine, the default engine and
# whisper.cpp's own whisper-cli (built from the same patched source, so it
# waits at its barriers as the tool does), on one minute of real speech (the
# LibriVox clips, see make_long_recording.py).
#
# For each program and shape it prints one line per case:
#   wall, cpu      seconds, from /usr/bin/time (cpu: user + system);
#   switches       times the run was preempted (involuntary context
#                  switches): how often it had to hand its core over;
#   vs alone       the case's wall time over the program's alone;
#   vs in turn     for two at once: the slower run's wall time over the time
#                  of running the two one after the other (twice alone).
# The goals: two at once within 1.0x in turn; beside a busy core at most
# 1.6x alone, with no more processor time than alone.
#
# Whisper models have RANDOM WEIGHTS (no trained model can be downloaded
# here): the time is real, the words made up, so every window is decoded at
# each fallback temperature, by every program alike. The default engine
# does not depend on the shape and runs once, with the first shape.
#
# Usage: bench/sharing_benchmark.sh [build-dir [SECONDS [SHAPE...]]]
#   build-dir: default build; SECONDS: default 60; SHAPE: base.en small.en
#   PROGRAMS (environment): which of "whisper default cli" to run, all by
#   default
# With base.en alone it took about 11 minutes on two idle cores; small.en's
# shape takes longer.
# Needs: a configured build, /usr/bin/time, python3.
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/require.sh"
require_setup --bench

. "$(dirname "$0")/lib.sh" sharing_benchmark
shape_arguments "$@"
cores="$(nproc)"
programs=" ${PROGRAMS:-whisper default cli} "
share=$((cores / 2 > 0 ? cores / 2 : 1))

whisper_cli="$(whisper_cli_of "$build")"
cmake --build "$build" --target vorn-speech make_whisper_model -j"$cores" >/dev/null ||
  fail "building vorn-speech or make_whisper_model failed"

work="$(mktemp -d)"
busy_pid=
cleanup() {
  [[ -z "$busy_pid" ]] || kill "$busy_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 "$here/make_long_recording.py" "$work/speech.wav" "$seconds" || fail "making the recording failed"
# The default engine: the tool with the build's models (the punctuation
# model, the telephone adaptation) and no whisper model beside it.
mkdir -p "$work/default"
cp "$build/vorn-speech" "$work/default/vorn-speech"
cp -r "$build/models" "$work/default/models"
rm -f "$work/default/models"/ggml-*.bin

# timed NAME COMMAND...: runs COMMAND, leaving "wall user system" in
# $work/NAME.time; fails the benchmark, showing its last lines, if it fails.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %c" -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    { tail -n 5 "$work/$name.err" >&2; fail "$* failed"; }
}
# seconds_of NAME: "wall cpu switches" of a timed run.
seconds_of() {
  awk '{ printf "%.1f %.1f %d\n", $1, $2 + $3, $4 }' "$work/$1.time"
}

# The busy neighbour: one process that keeps one core busy and nothing else.
start_busy() {
  python3 -c 'while True: pass' &
  busy_pid=$!
}
stop_busy() {
  kill "$busy_pid" 2>/dev/null || true
  wait "$busy_pid" 2>/dev/null || true
  busy_pid=
}

line() {  # shape program case wall cpu switches ratio
  printf "%-9s %-15s %-26s %11s %11s %13s   %s\n" "$@"
}
line shape program case "wall" "cpu" "switches" "ratio"

# measure SHAPE PROGRAM SHARED_COMMAND...: the four cases for one program.
# The command is run as given for the cases with every core; SHARED is the
# command that takes a share of the cores (the same, or another thread
# count).
measure() {
  local shape=$1 program=$2
  shift 2
  local -a all=() shared=()
  while [[ $1 != -- ]]; do all+=("$1"); shift; done
  shift
  shared=("$@")

  timed alone "${all[@]}"
  read -r alone_wall alone_cpu switches < <(seconds_of alone)
  line "$shape" "$program" "alone" "$alone_wall" "$alone_cpu" "$switches" ""

  start_busy
  timed beside "${all[@]}"
  stop_busy
  read -r wall cpu switches < <(seconds_of beside)
  line "$shape" "$program" "beside one busy core" "$wall" "$cpu" "$switches" \
    "$(awk -v a="$wall" -v b="$alone_wall" 'BEGIN { printf "%.2fx alone", a / b }')"

  local label command
  for label in "two at once, all cores" "two at once, $share each"; do
    if [[ $label == *all* ]]; then command=("${all[@]}"); else command=("${shared[@]}"); fi
    timed first "${command[@]}" &
    local first=$!
    timed second "${command[@]}" &
    local second=$!
    wait "$first" || fail "$program ($label) failed"
    wait "$second" || fail "$program ($label) failed"
    read -r wall1 cpu1 switches1 < <(seconds_of first)
    read -r wall2 cpu2 switches2 < <(seconds_of second)
    line "$shape" "$program" "$label" "$wall1 $wall2" "$cpu1 $cpu2" "$switches1 $switches2" \
      "$(awk -v a="$wall1" -v b="$wall2" -v c="$alone_wall" \
          'BEGIN { m = a > b ? a : b; printf "%.2fx in turn", m / (2 * c) }')"
  done
}

for shape in "${shapes[@]}"; do
  model="$(whisper_beside_tool "$build" "$work/whisper" "$shape")"

  if [[ $programs == *" whisper "* ]]; then
    tool=("$work/whisper/vorn-speech" --locale en --input "$work/speech.wav")
    measure "$shape" "whisper engine" "${tool[@]}" -- env VORN_CORES="$share" "${tool[@]}"
  fi
  if [[ $programs == *" default "* && $shape == "${shapes[0]}" ]]; then
    tool=("$work/default/vorn-speech" --locale en-US --input "$work/speech.wav")
    measure - "default engine" "${tool[@]}" -- env VORN_CORES="$share" "${tool[@]}"
  fi
  if [[ $programs == *" cli "* ]]; then
    cli=("$whisper_cli" -m "$model" -l en -np -f "$work/speech.wav")
    measure "$shape" "whisper-cli" "${cli[@]}" -t "$cores" -- "${cli[@]}" -t "$share"
  fi
done
