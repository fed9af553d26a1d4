#!/usr/bin/env python3
"""examples/transcribe_many.py, the batch example, run as a user runs it.

  tests/examples/transcribe_many_test.py [--python PYTHON] resume TOOL
  tests/examples/transcribe_many_test.py [--python PYTHON] stop
  tests/examples/transcribe_many_test.py [--python PYTHON] names
  tests/examples/transcribe_many_test.py [--python PYTHON] fault
  tests/examples/transcribe_many_test.py [--python PYTHON] cores

resume: a folder of the samples and a file that is not audio, two runs at
once, against the built TOOL given a vocabulary (a missing one stops the
batch before any run): each sample gets its document and its record,
the other file is named with the tool's error and fails the batch, and
nothing else is left in the output folder. Run again, the batch runs the
tool for the failed file alone, leaves the documents as they were, and
passes on a VORN_CORES the caller set.

stop: SIGINT, SIGTERM or SIGHUP while a run is under way (a stand-in for
the tool that has printed half a document and sleeps) ends that run, exits
with 128 + the signal and leaves no document.

names: batches given different slices of one tree share an output folder
(a stand-in tool that writes the file's bytes as its words): same-named
files in different folders each keep their own document; a rerun runs
nothing; a changed file is transcribed again; a folder, a document without
a record and another file's document under a file's name are named and left
as they are; a file outside --base is refused before anything runs.

fault: a worker that fails unexpectedly (the tool cannot be started with
the arguments the example gives, as on a Python without them) ends the
batch with its error and status 1 instead of waiting for ever.

cores: the usable cores from cgroup files of every kind (a fake root), and,
as root where control groups can be made, a batch in a group with a 1-CPU
quota gives its run VORN_CORES=1.

PYTHON runs the example (default: this interpreter), to try it on the
oldest Python it supports. Prints FAIL lines and exits 1 when a check fails.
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
PYTHON = [sys.executable]  # the interpreter that runs the example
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


def batch(tool, folder, out, environment, options=()):
    return subprocess.run(PYTHON + [PROGRAM, tool, folder, "--out", out, "--base", folder,
                                    "--jobs", "2", *options],
                          capture_output=True, text=True, env=environment, timeout=300)


def example(*arguments, **options):
    """The example's run with `arguments`, its output as text."""
    return subprocess.run(PYTHON + [PROGRAM, *arguments], capture_output=True, text=True,
                          timeout=120, **options)


def record_of(document):
    folder, name = os.path.split(document)
    return os.path.join(folder, f".{name}.source")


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
    written_files = documents | {record_of(name) for name in documents}

    # A vocabulary that is not there stops the batch before any run.
    missing = batch(noted, audio, out, dict(os.environ),
                    ["--vocabulary", os.path.join(scratch, "missing.txt")])
    check(missing.returncode == 2 and not os.path.exists(log),
          f"status {missing.returncode} with no vocabulary file, not 2 before any run")
    # Every run gets the vocabulary, by its absolute path, and the tool
    # takes it. The batch's own share of the cores, not one the test's
    # caller set.
    vocabulary = os.path.join(scratch, "names.txt")
    with open(vocabulary, "w", encoding="utf-8") as names:
        names.write("Siobhan\nMcAllister\nNew Holland\n")
    first = batch(noted, audio, out,
                  {name: value for name, value in os.environ.items() if name != "VORN_CORES"},
                  ["--vocabulary", os.path.relpath(vocabulary)])
    check(first.returncode == 1, f"status {first.returncode} with a file that is not audio, not 1")
    named = [line for line in first.stderr.splitlines()
             if line.startswith(os.path.join(audio, "letter.mp3") + ": Error: ")]
    check(len(named) == 1,
          f"the file that is not audio is not named with its error:\n{first.stderr}")
    check(files_below(out) == written_files,
          f"the output folder holds {sorted(files_below(out))}, not {sorted(written_files)}")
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
    check(all(f" --vocabulary {vocabulary}" in f" {arguments}" for _, arguments in runs),
          f"a run was not given the vocabulary by its absolute path: {runs}")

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
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        folder = os.path.join(scratch, number.name)
        os.mkdir(folder)
        stop_by(number, folder)


def stop_by(number, scratch):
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
    run = subprocess.Popen(PYTHON + [PROGRAM, stand_in, audio, "--out", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not os.path.exists(pid_file) and run.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    if not os.path.exists(pid_file):
        run.kill()
        check(False, f"the batch did not start the tool ({number.name})")
        return
    with open(pid_file) as noted:
        tool = int(noted.read())
    run.send_signal(number)
    try:
        status = run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        os.kill(tool, signal.SIGKILL)
        raise
    check(status == 128 + number, f"status {status} after {number.name}, not {128 + number}")
    try:
        os.kill(tool, 0)
        check(False, f"the running tool was left running after {number.name}")
        os.kill(tool, signal.SIGKILL)
    except ProcessLookupError:
        pass
    check(not files_below(out), f"a batch stopped by {number.name} left {sorted(files_below(out))}")


def words_of(document):
    with open(document, encoding="utf-8") as file:
        return [segment["text"] for segment in json.load(file)["segments"]]


def names(scratch):
    # The stand-in writes each file's bytes as its one word, so a document
    # shows which file it was made from; and notes each run.
    log = os.path.join(scratch, "runs.log")
    stand_in = os.path.join(scratch, "stand-in")
    write_script(stand_in, f'echo "$2" >> {shlex.quote(log)}\n'
                           'printf \'{"locale":"en-US","segments":[{"text":"%s"}]}\\n\' "$(cat "$2")"\n')
    rec = os.path.join(scratch, "rec")
    contents = {"mon/REC001.wav": "monday", "tue/REC001.wav": "tuesday",
                "tue/REC002.wav": "tuesday-2", "wed/sub/REC001.wav": "wednesday"}
    for name, words in contents.items():
        os.makedirs(os.path.dirname(os.path.join(rec, name)), exist_ok=True)
        with open(os.path.join(rec, name), "w") as file:
            file.write(words)
    out = os.path.join(scratch, "out")

    def runs():
        if not os.path.exists(log):
            return []
        with open(log) as lines:
            runs = [line.rstrip("\n") for line in lines]
        os.remove(log)
        return runs

    # Each slice shares another folder, and the inputs are given as a
    # slice of a list, as one job of a scheduler gets them.
    for slice_ in (["mon/REC001.wav"], ["tue/REC001.wav", "tue/REC002.wav"],
                   ["wed/sub/REC001.wav"]):
        listed = "".join(os.path.join(rec, name) + "\n" for name in slice_)
        run = example(stand_in, "--list", "-", "--base", rec, "--out", out, input=listed)
        check(run.returncode == 0, f"slice {slice_}: status {run.returncode}\n{run.stderr}")
    for name, words in contents.items():
        document = os.path.join(out, name + ".json")
        check(os.path.isfile(document) and words_of(document) == [words],
              f"{name} does not have its own document with its own words")
    check(len(runs()) == len(contents), "a slice ran the tool for another's file")
    written = {name: os.stat(os.path.join(out, name)).st_mtime_ns for name in files_below(out)}

    # The whole tree again, from another folder: nothing to run.
    run = example(stand_in, rec + "/mon", rec + "/tue", rec + "/wed/sub", "--base", rec,
                  "--out", out, cwd=scratch)
    check(run.returncode == 0 and runs() == [] and "transcribed 0" in run.stdout,
          f"the rerun ran something: {run.stdout}{run.stderr}")
    check({name: os.stat(os.path.join(out, name)).st_mtime_ns for name in files_below(out)}
          == written, "the rerun changed the output folder")

    # A changed file is transcribed again, and said so.
    with open(os.path.join(rec, "tue/REC002.wav"), "w") as file:
        file.write("tuesday-again")
    run = example(stand_in, rec + "/tue", "--base", rec, "--out", out)
    check(run.returncode == 0 and runs() == [os.path.join(rec, "tue/REC002.wav")]
          and words_of(os.path.join(out, "tue/REC002.wav.json")) == ["tuesday-again"],
          f"the changed file was not transcribed again: {run.stderr}")
    check("changed since its document was made" in run.stderr,
          f"the changed file's new document was not said: {run.stderr}")

    # What holds a file's document name and is not its own: left alone,
    # named, and the batch fails; the others go on.
    other = os.path.join(scratch, "other")
    os.mkdir(other)
    for name in ("REC001.wav", "REC002.wav", "REC003.wav", "REC004.wav"):
        with open(os.path.join(other, name), "w") as file:
            file.write(name)
    taken = os.path.join(scratch, "taken")
    os.makedirs(os.path.join(taken, "REC001.wav.json"))  # a folder
    with open(os.path.join(taken, "REC002.wav.json"), "w") as file:
        file.write("{}")  # no record
    # As on a case-insensitive share, where rec003.wav's document is also
    # REC003.wav's name.
    with open(os.path.join(taken, "REC003.wav.json"), "w") as file:
        file.write("{}")
    with open(record_of(os.path.join(taken, "REC003.wav.json")), "w") as file:
        json.dump({"input": os.path.join(other, "rec003.wav"), "size": 1, "modified_ns": 1}, file)
    before = {name: open(os.path.join(taken, name), "rb").read() if name != "REC001.wav.json"
              else None for name in os.listdir(taken)}
    run = example(stand_in, other, "--base", other, "--out", taken)
    check(run.returncode == 1 and "failed 3 (of 4)" in run.stdout,
          f"status {run.returncode} with three names taken: {run.stdout}{run.stderr}")
    for name, said in (("REC001.wav", "not a file"), ("REC002.wav", "no record of its input"),
                       ("REC003.wav", f"the document of {os.path.join(other, 'rec003.wav')}")):
        check(any(line.startswith(f"{os.path.join(other, name)}: Error: ") and said in line
                  for line in run.stderr.splitlines()),
              f"{name}'s taken name is not named ({said}): {run.stderr}")
    check(runs() == [os.path.join(other, "REC004.wav")],
          "the batch ran the tool for a file whose name is taken, or not for the free one")
    check(all(before[name] is None or open(os.path.join(taken, name), "rb").read() == before[name]
              for name in before) and os.path.isdir(os.path.join(taken, "REC001.wav.json")),
          "a document that was not the file's own was replaced")

    # Outside --base: refused before anything runs.
    run = example(stand_in, other, "--base", rec, "--out", out)
    check(run.returncode == 2 and "not below the --base folder" in run.stderr and runs() == [],
          f"a file outside --base was not refused: {run.returncode} {run.stderr}")


def fault(scratch):
    # The example run with Popen made to fail as Python 3.10 and older fail
    # on an argument they lack: the worker's error must end the batch.
    audio = os.path.join(scratch, "in")
    os.mkdir(audio)
    for name in ("a.wav", "b.wav", "c.wav"):
        with open(os.path.join(audio, name), "w"):
            pass
    injected = (
        "import runpy, subprocess, sys\n"
        "class Broken(subprocess.Popen):\n"
        "    def __init__(self, *arguments, **options):\n"
        "        raise TypeError(\"__init__() got an unexpected keyword argument 'injected'\")\n"
        "subprocess.Popen = Broken\n"
        f"sys.argv = [{PROGRAM!r}] + sys.argv[1:]\n"
        f"runpy.run_path({PROGRAM!r}, run_name='__main__')\n")
    run = subprocess.run(PYTHON + ["-c", injected, "true", audio, "--out",
                                   os.path.join(scratch, "out"), "--jobs", "2"],
                         capture_output=True, text=True, timeout=60)
    check(run.returncode == 1, f"status {run.returncode} after a worker's fault, not 1")
    check("unexpected keyword argument 'injected'" in run.stderr
          and run.stderr.rstrip("\n").splitlines()[-1].startswith("Error: "),
          f"the fault is not told, with an Error: line last:\n{run.stderr}")


def write_files(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)


V2_MOUNT = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n"
V1_MOUNTS = ("33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
             "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
# (name, files below the fake root, the quota in cores or None)
QUOTA_CASES = [
    ("v2, 2 CPUs", {"proc/self/cgroup": "0::/job\n", "proc/self/mountinfo": V2_MOUNT,
                    "sys/fs/cgroup/job/cpu.max": "200000 100000\n"}, 2.0),
    ("v2, none", {"proc/self/cgroup": "0::/job\n", "proc/self/mountinfo": V2_MOUNT,
                  "sys/fs/cgroup/job/cpu.max": "max 100000\n"}, None),
    ("v2, the parent's is smaller", {"proc/self/cgroup": "0::/a/b\n", "proc/self/mountinfo": V2_MOUNT,
                                     "sys/fs/cgroup/a/b/cpu.max": "400000 100000\n",
                                     "sys/fs/cgroup/a/cpu.max": "150000 100000\n"}, 1.5),
    # a container: its group is the mount's root, and the path names the
    # host's group
    ("v2, in a container", {"proc/self/cgroup": "0::/../host/job\n",
                            "proc/self/mountinfo": "30 23 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
                            "sys/fs/cgroup/cpu.max": "100000 100000\n"}, 1.0),
    ("v1, 1 CPU", {"proc/self/cgroup": "4:memory:/x\n3:cpu,cpuacct:/job\n0::/\n",
                   "proc/self/mountinfo": V1_MOUNTS,
                   "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us": "50000\n",
                   "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us": "50000\n"}, 1.0),
    ("v1, unlimited", {"proc/self/cgroup": "3:cpu,cpuacct:/job\n", "proc/self/mountinfo": V1_MOUNTS,
                       "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us": "-1\n",
                       "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us": "100000\n"}, None),
    ("no control groups", {}, None),
]


def cores(scratch):
    sys.path.insert(0, os.path.dirname(PROGRAM))
    import transcribe_many
    for name, files, quota in QUOTA_CASES:
        root = os.path.join(scratch, name.replace(" ", "_").replace(",", ""))
        os.mkdir(root)
        write_files(root, files)
        found = transcribe_many.cgroup_cpu_limit(root)
        check(found == quota, f"{name}: the quota read is {found}, not {quota}")
    # PyPy has no sched_getaffinity: the example then counts the machine's.
    affinity = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    write_files(os.path.join(scratch, "half"), dict(QUOTA_CASES[2][1]))
    check(transcribe_many.usable_cores(os.path.join(scratch, "half")) == min(affinity, 2),
          "a 1.5-CPU quota is not counted as 2 cores")
    check(transcribe_many.usable_cores(os.path.join(scratch, "no_control_groups")) == affinity,
          "without a quota the usable cores are not the affinity's")
    in_a_real_group(scratch)


def in_a_real_group(scratch):
    """A batch started in a real cgroup v1 or v2 group with a 1-CPU quota:
    its run gets VORN_CORES=1. Only as root where groups can be made."""
    mounts = {}
    with open("/proc/self/mountinfo") as lines:
        for line in lines:
            before, after = line.rstrip("\n").split(" - ", 1)
            kind, options = after.split(" ")[0], after.split(" ")[2]
            if kind == "cgroup2":
                mounts.setdefault("v2", before.split(" ")[4])
            elif kind == "cgroup" and "cpu" in options.split(","):
                mounts["v1"] = before.split(" ")[4]
    group = None
    for kind, point in sorted(mounts.items()):
        candidate = os.path.join(point, f"vorn-test-{os.getpid()}")
        try:
            os.mkdir(candidate)
        except OSError:
            continue
        try:
            if kind == "v1":
                with open(os.path.join(candidate, "cpu.cfs_period_us"), "w") as file:
                    file.write("100000")
                with open(os.path.join(candidate, "cpu.cfs_quota_us"), "w") as file:
                    file.write("100000")
            else:
                with open(os.path.join(candidate, "cpu.max"), "w") as file:
                    file.write("100000 100000")
            group = candidate
            break
        except OSError:
            os.rmdir(candidate)
    if group is None:
        print("cores: no control group could be made here; the real group's case is skipped")
        return
    try:
        log = os.path.join(scratch, "runs.log")
        noted = os.path.join(scratch, "noted-tool")
        write_script(noted, f'echo "$VORN_CORES" >> {shlex.quote(log)}\n'
                            'echo \'{"locale":"en-US","segments":[]}\'\n')
        audio = os.path.join(scratch, "in")
        os.mkdir(audio)
        with open(os.path.join(audio, "a.wav"), "w"):
            pass
        environment = {name: value for name, value in os.environ.items() if name != "VORN_CORES"}
        procs = os.path.join(group, "cgroup.procs")
        # The shell moves itself into the group, then becomes the batch.
        run = subprocess.run(["sh", "-c", f'echo $$ > {shlex.quote(procs)} && exec "$@"', "sh",
                              *PYTHON, PROGRAM, noted, audio, "--out", os.path.join(scratch, "out"),
                              "--jobs", "1"], capture_output=True, text=True, env=environment,
                             timeout=60)
        with open(log) as noted_cores:
            given = noted_cores.read().split()
        check(run.returncode == 0 and given == ["1"],
              f"a batch under a 1-CPU quota gave its run VORN_CORES={given}: {run.stderr}")
    finally:
        os.rmdir(group)


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["--python"] and len(arguments) >= 2:
        PYTHON[:] = [arguments[1]]
        arguments = arguments[2:]
    scenarios = {"stop": stop, "names": names, "fault": fault, "cores": cores}
    if len(arguments) == 2 and arguments[0] == "resume":
        scenario = lambda scratch: resume(arguments[1], scratch)
    elif len(arguments) == 1 and arguments[0] in scenarios:
        scenario = scenarios[arguments[0]]
    else:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        scenario(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
