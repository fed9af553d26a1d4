#!/usr/bin/env bash
# The README's Slurm recipe on a real one-node Slurm: starts slurmctld,
# slurmd and munge on localhost in a folder of their own
# (bench/local_slurm.sh), then runs tests/examples/scale_out_test.py
# --slurm against the built tool, which submits the batch example as an
# array job, one slice of the list a task, and checks what the SSH test in
# CI checks: two recorders' same-named files in different folders and the
# sample each get their own document, the file that is not audio is named
# and the job's status is 1, and the same job again transcribes nothing.
# Prints the time the cluster took to start and the whole run's time.
#
# Not in CI: the cluster's daemons need root and their own set-up, and the
# SSH test already covers the example on every run.
#
# Usage: bench/slurm_scale_out.sh [build-dir]   (root; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/vorn-speech" ] || { echo "no $build/vorn-speech: run scripts/build.sh first" >&2; exit 1; }
scripts/setup.sh --cluster >&2
. bench/local_slurm.sh

scratch=$(mktemp -d)
trap 'local_slurm_stop; rm -rf "$scratch"' EXIT
started=$(date +%s.%N)
local_slurm_start "$scratch"
up=$(date +%s.%N)
echo "cluster up in $(echo "$up - $started" | bc) s ($(sinfo -h -o '%N %C %t' | head -n 1): node, CPUs allocated/idle/other/total, state)"
status=0
python3 tests/examples/scale_out_test.py --slurm "$build/vorn-speech" || status=$?
done_at=$(date +%s.%N)
echo "array jobs and checks in $(echo "$done_at - $up" | bc) s: status $status"
exit $status
