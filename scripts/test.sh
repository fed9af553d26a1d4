#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite three times: as shipped
# (the self-contained Release build, whose installed bundle is also run in a
# bare root), under AddressSanitizer with UndefinedBehaviorSanitizer, and
# under ThreadSanitizer (the run, the collector, the decoders and the driver
# are concurrent); the sanitizer builds link Debian's shared libraries. Then
# replays the committed fuzz corpora, and builds the bundle of each target,
# checks its notices and that it names no build folder, and runs the other targets' under their emulators
# against the machine's own (tests/whole_binary/cross_test.sh).
#
# Each stage's wall time is printed as it ends, and all of them at the end,
# also when a stage fails. Third-party builds come from their cache when
# their inputs are unchanged (cmake/third_party_cache.cmake): a second run on
# one machine compiles only our own code.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_lines=()
current_stage=
stage_started=0
minutes() {  # seconds -> "3 min 07 s"
  printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
}
# stage NAME COMMAND...: runs COMMAND as one timed stage.
stage() {
  local name=$1
  shift
  current_stage=$name
  stage_started=$SECONDS
  echo "== $name"
  "$@"
  local took=$((SECONDS - stage_started))
  stage_lines+=("$(printf '%-40s %s' "$name" "$(minutes $took)")")
  echo "== $name: $(minutes $took)"
  current_stage=
}
summary() {
  local status=$?
  echo
  echo "== stage times"
  [ ${#stage_lines[@]} -eq 0 ] || printf '   %s\n' "${stage_lines[@]}"
  [ -z "$current_stage" ] || printf '   %-40s FAILED after %s\n' "$current_stage" "$(minutes $((SECONDS - stage_started)))"
  printf '   %-40s %s\n' total "$(minutes $SECONDS)"
  return $status
}
trap summary EXIT

jobs=$(nproc)
build_suite() {  # build-dir build-type sanitizers
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DVORN_SANITIZE="$3" >/dev/null
  cmake --build "$1" -j"$jobs"
}
# Mesa 22.3's lavapipe, the Vulkan device on the processor that the GPU
# part's tests run on, crashes in its own thread (SIGSEGV) in about a third
# of the runs of a test; the GPU part's tests that failed are run once more,
# and only they. Any other failure fails the suite at once.
run_suite() {  # build-dir
  (
    cd "$1"
    ctest --output-on-failure -j"$jobs" --timeout 600 && exit 0
    failed=Testing/Temporary/LastTestsFailed.log
    if [ -s "$failed" ] && ! grep -qv ':WhisperOnVulkanTest\.' "$failed"; then
      echo "== running the GPU part's failed tests once more (lavapipe's own crashes)"
      ctest --output-on-failure --timeout 600 --rerun-failed
    else
      exit 1
    fi
  )
}

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp

stage "setup" scripts/setup.sh
stage "build: Release" build_suite build Release ""
stage "suite: Release" run_suite build
stage "build: address,undefined" build_suite build-asan RelWithDebInfo "address,undefined"
stage "suite: address,undefined" run_suite build-asan
stage "build: thread" build_suite build-tsan RelWithDebInfo "thread"
stage "suite: thread" run_suite build-tsan
stage "fuzz corpora replayed" scripts/fuzz.sh --replay

# The machine's own bundle, from the Release build above, is what each
# other target's is compared with.
stage "bundle: linux-x86_64" scripts/build-bundle.sh linux-x86_64
stage "notices: linux-x86_64" tests/whole_binary/notices_test.sh linux-x86_64
stage "build paths: linux-x86_64" tests/whole_binary/build_paths_test.sh linux-x86_64
for target in linux-arm64 windows-x86_64; do
  stage "setup: $target" scripts/setup.sh --target "$target"
  stage "bundle: $target" scripts/build-bundle.sh "$target"
  stage "notices: $target" tests/whole_binary/notices_test.sh "$target"
  stage "build paths: $target" tests/whole_binary/build_paths_test.sh "$target"
  stage "cross test: $target" tests/whole_binary/cross_test.sh "$target"
done
