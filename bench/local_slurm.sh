# shellcheck shell=bash
# A real one-node Slurm cluster on this machine, for the benchmarks that
# measure the batch example spread over a Slurm array job. Everything it
# starts listens on the loopback address only, runs as root (it must be
# started as root) and keeps all its files in a scratch folder the caller
# gives: its own MUNGE daemon and key (the machine's munged, key and socket
# are left alone), and a slurmctld and a slurmd with a slurm.conf of their
# own. It needs Debian's slurm-wlm and munge (scripts/setup.sh --cluster).
#
#   . bench/local_slurm.sh
#   scratch=$(mktemp -d)
#   trap local_slurm_stop EXIT
#   local_slurm_start "$scratch"
#   sbatch --wait --array=1-3 --output="$scratch/%a.out" job.sh
#   local_slurm_stop
#
# local_slurm_start SCRATCH_DIR
#   Starts munged, slurmctld and slurmd and returns once the node is idle
#   and takes jobs, or fails after 60 seconds with the tail of the daemons'
#   logs. It exports SLURM_CONF, which is all that sbatch, squeue, scontrol
#   and the others need to reach this cluster: the conf also names the
#   MUNGE socket they authenticate through. The node is "localhost" in the
#   default partition "local", with the machine's CPUs and memory. Its
#   files are in SCRATCH_DIR/slurm: slurm.conf, the daemons' logs in log/
#   (NAME.out also holds what a daemon said before opening its log).
# local_slurm_stop
#   Cancels what is still queued or running, ends the three daemons and
#   waits for them. Does nothing when nothing is running, so an EXIT trap
#   can call it after the script already has.
#
# The daemons run in the foreground as background jobs of the calling
# shell, so that stop knows exactly which processes to end and can reap
# them. A bare `wait` in the caller would wait for them too: wait for your
# own process ids instead.

_local_slurm_dir=
_local_slurm_pids=()

local_slurm_start() {
  local scratch="${1:?local_slurm_start needs a scratch folder}"
  if [ "${#_local_slurm_pids[@]}" -gt 0 ]; then
    echo "local_slurm_start: a cluster is already running" >&2
    return 1
  elif [ "$(id -u)" -ne 0 ]; then
    echo "local_slurm_start: the cluster's daemons must be started as root" >&2
    return 1
  fi
  local dir
  dir=$(cd "$scratch" && pwd)/slurm
  _local_slurm_dir=$dir
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
  chmod 700 "$dir"

  mungekey --create --force --keyfile "$dir/munge/munge.key"
  # --force: munged wants every folder above its socket open to all users,
  # which a private scratch folder (or a home) is not, and no socket left
  # by a killed munged; only root talks to this one. --origin: otherwise
  # it looks up the host name's address, which needs not resolve (nor be
  # the loopback one).
  munged --foreground --force --socket "$dir/munge/munge.socket" \
    --key-file "$dir/munge/munge.key" --pid-file "$dir/munge/munged.pid" \
    --log-file "$dir/log/munged.log" --seed-file "$dir/munge/munged.seed" \
    --origin 127.0.0.1 >"$dir/log/munged.out" 2>&1 </dev/null &
  _local_slurm_pids+=("$!")

  local memory
  memory=$(awk '$1 == "MemTotal:" { print int($2 / 1024) }' /proc/meminfo)
  export SLURM_CONF="$dir/slurm.conf"
  cat >"$SLURM_CONF" <<EOF
ClusterName=local
# The daemons run with the host name "localhost" (see below), which makes
# them the controller and the node here, and which they bind their ports
# to instead of to every address of the machine.
SlurmctldHost=localhost(127.0.0.1)
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmctldPort=6817
SlurmdPort=6818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
# No cgroup plugins: in the VMs the benchmarks run in (cgroup v1
# hierarchies), Slurm's cgroup support finds no freezer hierarchy it can
# use and every job fails to start. Following a job's processes by their
# parent ids is enough for jobs that do not daemonize.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
# One task per CPU, so that an array job runs as many tasks at once as
# there are CPUs.
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# A cancelled job's processes get SIGKILL 5 s after SIGTERM (30 s by
# default), which keeps local_slurm_stop short.
KillWait=5
# Start array tasks as soon as CPUs free up, not up to 3 s later, which
# would be counted as the benchmark's own time.
SchedulerParameters=batch_sched_delay=0
NodeName=localhost NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$(nproc) RealMemory=$memory
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

  local deadline=$((SECONDS + 60)) state=
  until munge --socket "$dir/munge/munge.socket" --no-input 2>/dev/null |
    unmunge --socket "$dir/munge/munge.socket" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ] || ! _local_slurm_running; then
      _local_slurm_fail "munged did not answer"
      return 1
    fi
    sleep 0.2
  done
  # Each in a UTS namespace of its own whose host name is "localhost": the
  # name the daemons look up to find the address to listen on, which must
  # be the loopback one whatever the machine's name resolves to. Their
  # output is their log again, and what they say before they open it.
  # -c: a scratch folder used before starts with no jobs and no node state.
  unshare --uts sh -c 'hostname localhost && exec "$@"' sh slurmctld -D -c \
    >"$dir/log/slurmctld.out" 2>&1 </dev/null &
  _local_slurm_pids+=("$!")
  unshare --uts sh -c 'hostname localhost && exec "$@"' sh slurmd -D \
    >"$dir/log/slurmd.out" 2>&1 </dev/null &
  _local_slurm_pids+=("$!")
  # sinfo keeps trying to reach a controller that is not up yet: limited
  # to a few seconds, so that one that died is noticed.
  until state=$(timeout 5 sinfo --noheader --nodes=localhost --format=%T \
    2>/dev/null) && [ "$state" = idle ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! _local_slurm_running; then
      _local_slurm_fail "the node did not become idle (state: ${state:-none})"
      return 1
    fi
    sleep 0.5
  done
}

local_slurm_stop() {
  [ "${#_local_slurm_pids[@]}" -gt 0 ] || return 0
  local pid jobs tries i
  # Jobs still queued or running would leave their slurmstepd and
  # processes behind. (The clients keep trying a controller that is gone:
  # hence its check first, and the time limits.)
  if _local_slurm_alive "${_local_slurm_pids[1]:-0}" &&
    jobs=$(timeout 5 squeue --noheader --format=%A 2>/dev/null) &&
    [ -n "$jobs" ]; then
    # shellcheck disable=SC2086
    timeout 5 scancel $jobs 2>/dev/null || true
    for ((tries = 0; tries < 100; tries++)); do
      jobs=$(timeout 5 squeue --noheader --format=%A 2>/dev/null) || break
      [ -n "$jobs" ] || break
      sleep 0.2
    done
  fi
  # slurmd, slurmctld, then munged, which both authenticate through.
  for ((i = ${#_local_slurm_pids[@]} - 1; i >= 0; i--)); do
    pid=${_local_slurm_pids[i]}
    # Not a process that took the id of a daemon that died earlier.
    case $(cat "/proc/$pid/comm" 2>/dev/null) in
      munged | slurmctld | slurmd) kill -TERM "$pid" 2>/dev/null || continue ;;
      *) continue ;;
    esac
    for ((tries = 0; tries < 100; tries++)); do
      _local_slurm_alive "$pid" || break
      sleep 0.1
    done
    ! _local_slurm_alive "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _local_slurm_pids=()
}

# Whether every daemon started so far is still running.
_local_slurm_running() {
  local pid
  for pid in "${_local_slurm_pids[@]}"; do
    _local_slurm_alive "$pid" || return 1
  done
}

# Whether the process runs (an exited child that is not yet reaped does
# not).
_local_slurm_alive() {
  local state
  read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || return 1
  [ "$state" != Z ]
}

_local_slurm_fail() {
  local log
  echo "local_slurm_start: the local Slurm cluster did not start: $1" >&2
  for log in "$_local_slurm_dir"/log/*.out; do
    echo "--- last lines of $log" >&2
    tail -n 15 "$log" >&2 || true
  done
  local_slurm_stop
}
