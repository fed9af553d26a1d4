#!/usr/bin/env python3
"""The README's scale-out recipes, run as written: GNU parallel hands slices
of a list of recordings to the batch example on two hosts over SSH, or a
Slurm array job does, one slice per task, against the built tool and the
default engine.

  tests/examples/scale_out_test.py TOOL
  tests/examples/scale_out_test.py --slurm TOOL

Over SSH, the two hosts are this machine's 127.0.0.1 and 127.0.0.2, served
by an sshd of the test's own on a free port, with throwaway host and user
keys; parallel reaches them through an ssh configuration that names them h1
and h2 (PARALLEL_SSH), so that its command line is the README's. Nothing
listens on or reaches any other address. With --slurm, the caller has
started a cluster and exported SLURM_CONF (bench/slurm_scale_out.sh).

- Two recorders' REC001.wav, in rec/mon/ and rec/tue/, the sample in
  rec/wed/, one slice each, and a file that is not audio: each recording
  gets its own document, the one the tool gives that file alone; the bad
  file is named with its error and the status is 1.
- The same command again transcribes nothing and changes no document.
- Over SSH: a dropped connection (the ssh clients killed) while a run is
  under way leaves no tool running on the host.

Exits 77 (skipped) where sshd or parallel is missing, 1 with FAIL lines when
a check fails.
"""

import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIBRIVOX = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-"
SSHD = "/usr/sbin/sshd"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_sshd(scratch):
    """An sshd on 127.0.0.1 and 127.0.0.2 that lets this user in with a key of
    the test's own; returns (the process, the environment that makes
    parallel's ssh reach it as h1 and h2)."""
    for key in ("host_key", "user_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                        os.path.join(scratch, key)], check=True)
    shutil.copy(os.path.join(scratch, "user_key.pub"), os.path.join(scratch, "authorized_keys"))
    port = free_port()
    with open(os.path.join(scratch, "sshd_config"), "w") as config:
        config.write(f"ListenAddress 127.0.0.1:{port}\n"
                     f"ListenAddress 127.0.0.2:{port}\n"
                     f"HostKey {scratch}/host_key\n"
                     f"AuthorizedKeysFile {scratch}/authorized_keys\n"
                     f"PidFile {scratch}/sshd.pid\n"
                     # the scratch folder is not the user's own home
                     "StrictModes no\n"
                     "PasswordAuthentication no\n"
                     "KbdInteractiveAuthentication no\n"
                     "UsePAM no\n"
                     "PermitRootLogin prohibit-password\n"
                     "LogLevel ERROR\n")
    if os.geteuid() == 0:
        # sshd run by root insists on its privilege separation folder.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", os.path.join(scratch, "sshd_config")],
                            stderr=open(os.path.join(scratch, "sshd.log"), "w"))
    user = subprocess.run(["id", "-un"], capture_output=True, text=True, check=True).stdout.strip()
    with open(os.path.join(scratch, "ssh_config"), "w") as config:
        for host, address in (("h1", "127.0.0.1"), ("h2", "127.0.0.2")):
            config.write(f"Host {host}\n  HostName {address}\n  Port {port}\n  User {user}\n"
                         f"  IdentityFile {scratch}/user_key\n  IdentitiesOnly yes\n"
                         f"  UserKnownHostsFile {scratch}/known_hosts\n"
                         "  StrictHostKeyChecking accept-new\n  BatchMode yes\n"
                         "  ConnectTimeout 10\n")
    environment = dict(os.environ, PARALLEL_SSH=f"ssh -F {scratch}/ssh_config",
                       # parallel keeps its state in the home folder otherwise
                       PARALLEL_HOME=os.path.join(scratch, "parallel-home"))
    environment.pop("VORN_CORES", None)
    deadline = time.monotonic() + 30
    while True:
        ready = all(subprocess.run(["ssh", "-F", f"{scratch}/ssh_config", host, "true"],
                                   capture_output=True, timeout=30).returncode == 0
                    for host in ("h1", "h2"))
        if ready or sshd.poll() is not None or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if not ready:
        sshd.kill()
        with open(os.path.join(scratch, "sshd.log")) as log:
            raise RuntimeError(f"the test's sshd did not let the test in:\n{log.read()}")
    return sshd, environment


def over_ssh(tool, base, out, listed, environment, scratch):
    """The README's parallel command, one file a slice, so that each
    slice's inputs share another folder: (status, what the batches said)."""
    run = subprocess.run(["parallel", "-S", "1/h1,1/h2", "--wd", ".", "--pipe", "-N", "1",
                          "examples/transcribe_many.py", tool, "--base", base, "--list", "-",
                          "--out", out],
                         input=listed, capture_output=True, text=True, cwd=SOURCE,
                         env=environment, timeout=600)
    return run.returncode, run.stdout + run.stderr


def as_slurm_array(tool, base, out, listed, environment, scratch):
    """The README's sbatch command, one task a file: (status, what the
    tasks said). sbatch --wait's status is the highest of its tasks'."""
    slices = len(listed.splitlines())
    files = os.path.join(scratch, f"files-{time.monotonic_ns()}.txt")
    with open(files, "w") as list_file:
        list_file.write(listed)
    logs = os.path.join(scratch, f"slurm-{time.monotonic_ns()}")
    os.mkdir(logs)
    run = subprocess.run(["sbatch", "--wait", f"--array=1-{slices}", f"--chdir={SOURCE}",
                          f"--output={logs}/%a.out", "--wrap",
                          f"split -n r/$SLURM_ARRAY_TASK_ID/{slices} {shlex.quote(files)} | "
                          f"examples/transcribe_many.py {shlex.quote(tool)} "
                          f"--base {shlex.quote(base)} --list - --out {shlex.quote(out)}"],
                         capture_output=True, text=True, env=environment, timeout=900)
    said = run.stdout + run.stderr
    for name in sorted(os.listdir(logs)):
        with open(os.path.join(logs, name)) as log:
            said += log.read()
    return run.returncode, said


def modified(folder):
    return {os.path.join(where, name): os.stat(os.path.join(where, name)).st_mtime_ns
            for where, _, names in os.walk(folder) for name in names}


def transcribe_slices(recipe, tool, scratch, environment):
    rec = os.path.join(scratch, "rec")
    recordings = {"mon/REC001.wav": LIBRIVOX + "0930.wav", "tue/REC001.wav": LIBRIVOX + "0880.wav",
                  "wed/REC001.flac": os.path.join(SOURCE, "samples", "sense-and-sensibility.flac")}
    for name, source in recordings.items():
        os.makedirs(os.path.dirname(os.path.join(rec, name)), exist_ok=True)
        shutil.copy(source, os.path.join(rec, name))
    bad = os.path.join(rec, "tue", "notes.wav")
    with open(bad, "w") as notes:
        notes.write("Call the studio back on Monday.\n")
    listed = "".join(os.path.join(rec, name) + "\n"
                     for name in ["mon/REC001.wav", "tue/REC001.wav", "tue/notes.wav",
                                  "wed/REC001.flac"])
    out = os.path.join(scratch, "out")

    status, said = recipe(tool, rec, out, listed, environment, scratch)
    check(status == 1, f"the status is {status}, not 1:\n{said}")
    check(any(line.startswith(f"{bad}: Error: ") for line in said.splitlines()),
          f"the file that is not audio is not named with its error:\n{said}")
    for name in recordings:
        own = subprocess.run([tool, "--input", os.path.join(rec, name)], capture_output=True,
                             env=environment, timeout=300)
        document = os.path.join(out, name + ".json")
        try:
            with open(document, "rb") as written:
                text = written.read()
        except OSError:
            text = None
        check(text is not None and text == own.stdout and json.loads(text)["segments"],
              f"{name} does not have its own document with its words: {text!r}")

    documents = modified(out)
    status, said = recipe(tool, rec, out, listed, environment, scratch)
    summaries = [line for line in said.splitlines() if line.startswith("transcribed ")]
    check(status == 1 and len(summaries) == 4
          and all(line.startswith("transcribed 0,") for line in summaries),
          f"the same command again transcribed something: {status}\n{said}")
    check(modified(out) == documents, "the same command again changed the documents")


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is over: only its parent has not yet been told.
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


def drop_connection(scratch, environment):
    # A stand-in for a long transcription: notes its process id, then sleeps.
    pid_file = os.path.join(scratch, "tool.pid")
    stand_in = os.path.join(scratch, "slow-tool")
    with open(stand_in, "w") as script:
        script.write(f"#!/bin/sh\necho $$ > {shlex.quote(pid_file)}.new\n"
                     f"mv {shlex.quote(pid_file)}.new {shlex.quote(pid_file)}\n"
                     "exec sleep 600\n")
    os.chmod(stand_in, 0o755)
    audio = os.path.join(scratch, "long", "talk.wav")
    os.makedirs(os.path.dirname(audio))
    shutil.copy(LIBRIVOX + "0930.wav", audio)
    run = subprocess.Popen(["parallel", "-S", "1/h1", "--wd", ".", "--pipe", "-N", "1",
                            "examples/transcribe_many.py", stand_in, "--base", scratch,
                            "--list", "-", "--out", os.path.join(scratch, "long-out")],
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, cwd=SOURCE, env=environment,
                           start_new_session=True)
    run.stdin.write((audio + "\n").encode())
    run.stdin.close()
    deadline = time.monotonic() + 60
    while not os.path.exists(pid_file) and time.monotonic() < deadline:
        time.sleep(0.1)
    if not os.path.exists(pid_file):
        os.killpg(run.pid, signal.SIGKILL)
        check(False, "the batch over SSH did not start the tool")
        return
    with open(pid_file) as noted:
        tool = int(noted.read())
    # The connection drops: every ssh client of this test's configuration
    # dies at once, as with a network that goes away.
    config = f"{scratch}/ssh_config"
    for pid in [int(name) for name in os.listdir("/proc") if name.isdigit()]:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except OSError:
            continue
        if arguments[0] in (b"ssh", b"/usr/bin/ssh") and config.encode() in arguments:
            os.kill(pid, signal.SIGKILL)
    deadline = time.monotonic() + 30
    while running(tool) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not running(tool), "a dropped connection left the tool running on the host")
    if running(tool):
        os.kill(tool, signal.SIGKILL)
    try:
        os.killpg(run.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    run.wait()


def main():
    arguments = sys.argv[1:]
    slurm = arguments[:1] == ["--slurm"]
    if slurm:
        arguments = arguments[1:]
    if len(arguments) != 1:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    tool = os.path.abspath(arguments[0])
    needed = ["sbatch"] if slurm else [SSHD, "ssh", "ssh-keygen", "parallel"]
    missing = [name for name in needed if shutil.which(name) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (scripts/setup.sh installs them)")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        # Slurm runs the tasks in their own environment, and a batch's
        # scratch must be where the tasks can write.
        os.chmod(scratch, 0o755)
        if slurm:
            environment = {name: value for name, value in os.environ.items()
                           if name != "VORN_CORES"}
            transcribe_slices(as_slurm_array, tool, scratch, environment)
            return 1 if failures else 0
        sshd, environment = start_sshd(scratch)
        try:
            transcribe_slices(over_ssh, tool, scratch, environment)
            drop_connection(scratch, environment)
        finally:
            sshd.terminate()
            sshd.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
