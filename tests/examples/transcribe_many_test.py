#!/usr/bin/env python3
"""examples/transcribe_many.py, the batch example, run as a user runs it.

  tests/examples/transcribe_many_test.py resume TOOL
  tests/examples/transcribe_many_test.py stop

resume: a folder of the samples and a file that is not audio, two runs at
once, against the built TOOL: each sample gets its document, the other file
is named with the tool's error and fails the batch, and nothing else is left
in the output folder. Run again, the batch runs the tool for the failed file
alone, leaves the documents as they were, and passes on a VORN_CORES the
caller set.

stop: SIGINT while a run is under way (a stand-in for the tool that has
printed half a document and sleeps) ends that run, exits with 130 and leaves
no document.

Prints FAIL lines and exits 1 when a check fails.
"""

import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.path.join(SOURCE, "examples", "transcribe_many.py")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)


def write_script(path, text):
    with open(path, "w") as script:
        script.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


def files_below(folder):
    """Every file below `folder`, hidden ones too, by path below it."""
    return {os.path.relpath(os.path.join(where, name), folder)
            for where, _, names in os.walk(folder) for name in names}


def batch(tool, folder, out, environment):
    return subprocess.run([sys.executable, PROGRAM, tool, folder, "--out", out, "--jobs", "2"],
                          capture_output=True, text=True, env=environment)


def logged_runs(log):
    """(VORN_CORES, arguments) of each run of the tool, in the order they started."""
    with open(log) as lines:
        return [tuple(line.rstrip("\n").split(" ", 1)) for line in lines]


def runs_for(runs, path):
    """The VORN_CORES of each run given `path`."""
    return [cores for cores, arguments in runs if f" {path} " in f" {arguments} "]


def resume(tool, scratch):
    audio = os.path.join(scratch, "in")
    os.mkdir(audio)
    samples = sorted(os.listdir(os.path.join(SOURCE, "samples")))
    for name in samples:
        shutil.copy(os.path.join(SOURCE, "samples", name), audio)
    with open(os.path.join(audio, "letter.mp3"), "w") as letter:
        letter.write("Dear reader,\nthis is not a recording.\n")
    # The tool behind a script that notes each run, to tell which files a
    # batch ran it for and with what share of the cores.
    log = os.path.join(scratch, "runs.log")
    noted = os.path.join(scratch, "noted-tool")
    write_script(noted, f'echo "$VORN_CORES $*" >> {shlex.quote(log)}\n'
                        f'exec {shlex.quote(tool)} "$@"\n')
    out = os.path.join(scratch, "out")
    documents = {name + ".json" for name in samples}

    # The batch's own share of the cores, not one the test's caller set.
    first = batch(noted, audio, out,
                  {name: value for name, value in os.environ.items() if name != "VORN_CORES"})
    check(first.returncode == 1, f"status {first.returncode} with a file that is not audio, not 1")
    named = [line for line in first.stderr.splitlines()
             if line.startswith(os.path.join(audio, "letter.mp3") + ": Error: ")]
    check(len(named) == 1,
          f"the file that is not audio is not named with its error:\n{first.stderr}")
    check(files_below(out) == documents,
          f"the output folder holds {sorted(files_below(out))}, not {sorted(documents)}")
    for name in documents & files_below(out):
        with open(os.path.join(out, name), encoding="utf-8") as document:
            parsed = json.load(document)
        check(parsed["locale"] == "en-US" and parsed["segments"],
              f"{name} holds no words for en-US: {parsed}")
    runs = logged_runs(log)
    for name in samples + ["letter.mp3"]:
        check(len(runs_for(runs, os.path.join(audio, name))) == 1,
              f"the tool did not run once for {name}: {runs}")
    check(all(cores.isdigit() and int(cores) >= 1 for cores, _ in runs),
          f"a run was not given its share of the cores: {runs}")

    written = {name: os.stat(os.path.join(out, name)).st_mtime_ns for name in files_below(out)}
    os.remove(log)
    second = batch(noted, audio, out, dict(os.environ, VORN_CORES="1"))
    check(second.returncode == 1, f"status {second.returncode} on the second run, not 1")
    runs = logged_runs(log)
    check(len(runs) == 1 and runs_for(runs, os.path.join(audio, "letter.mp3")) == ["1"],
          f"the second run did not run the tool for the failed file alone, "
          f"with the caller's VORN_CORES: {runs}")
    check({name: os.stat(os.path.join(out, name)).st_mtime_ns for name in files_below(out)}
          == written, "the second run changed the output folder")


def stop(scratch):
    audio = os.path.join(scratch, "in")
    os.mkdir(audio)
    with open(os.path.join(audio, "talk.flac"), "wb"):
        pass
    # Notes its process id once it is under way, under a name it takes
    # whole, then sleeps as a long transcription would.
    pid_file = os.path.join(scratch, "pid")
    stand_in = os.path.join(scratch, "stand-in")
    write_script(stand_in, f'echo $$ > {shlex.quote(pid_file)}.new\n'
                           f'mv {shlex.quote(pid_file)}.new {shlex.quote(pid_file)}\n'
                           'echo "Progress: 0%" >&2\n'
                           "printf '{\"locale\":\"en-US\",'\n"
                           "exec sleep 600\n")
    out = os.path.join(scratch, "out")
    run = subprocess.Popen([sys.executable, PROGRAM, stand_in, audio, "--out", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not os.path.exists(pid_file) and run.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    if not os.path.exists(pid_file):
        run.kill()
        check(False, "the batch did not start the tool")
        return
    with open(pid_file) as noted:
        tool = int(noted.read())
    run.send_signal(signal.SIGINT)
    try:
        status = run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        os.kill(tool, signal.SIGKILL)
        raise
    check(status == 130, f"status {status} after SIGINT, not 130")
    try:
        os.kill(tool, 0)
        check(False, "the running tool was left running")
        os.kill(tool, signal.SIGKILL)
    except ProcessLookupError:
        pass
    check(not files_below(out), f"a stopped batch left {sorted(files_below(out))}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "resume":
        scenario = lambda scratch: resume(sys.argv[2], scratch)
    elif sys.argv[1:] == ["stop"]:
        scenario = stop
    else:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        scenario(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
