#!/usr/bin/env python3
"""Transcribes many audio files with vorn-speech, several at once, the way a
desktop application works through a queue of files: one JSON document per
file, and one progress line for the whole batch.

  examples/transcribe_many.py TOOL FOLDER --out DIR [OPTIONS]
  examples/transcribe_many.py TOOL AUDIO... --out DIR [OPTIONS]
  examples/transcribe_many.py TOOL --list FILE --out DIR [OPTIONS]

OPTIONS: [--base DIR] [--jobs N] [--locale LOCALE] [--vocabulary FILE]

TOOL is the tool's path (build/vorn-speech after a build). A FOLDER stands
for its regular files (not those of its subfolders), in name order; --list
FILE adds the paths in FILE, one a line ("-" reads standard input), to any
FOLDER or AUDIO given.

Each file's document is OUT/NAME.json, NAME being the file's absolute path
below the --base folder (default: the root, so the whole absolute path):
with --base /data, /data/mon/talk.mp3 gives OUT/mon/talk.mp3.json. A file
outside the --base folder is refused before anything runs. The name depends
on the file alone, never on which other files a batch, a slice of a list
or a machine was given, so batches that share OUT never take each other's
names. Beside each document, OUT/.NAME.json.source records the file it was
made from: its absolute path, size and modification time. A file counts as
done only when its document is there and that record names it, as it is
now: a file that changed since is transcribed again and its document
replaced (said on standard error); a document of another file under that
name (or anything else there, such as a folder) is never replaced: the file
fails, naming it. A document appears whole or not at all, under temporary
names unique to the host, the process and the write, so a stopped batch,
started again, goes on where it stopped, and machines may share OUT.

--locale and --vocabulary are given to every run of the tool (a
vocabulary file names the words and names the recordings hold; the tool
checks it). A file already done is not transcribed again for a new
vocabulary: remove its document for that.

--jobs N runs the tool N times at once (default: half the usable cores),
and tells each run through VORN_CORES to use its share of the cores; a
VORN_CORES set by the caller is passed on as it is. The usable cores are
those this program may run on, capped by the CPU quota of its control group
(a container's or a job's limit), rounded up. Progress is one redrawn line
when standard error is a terminal, plain lines otherwise. A file that fails
is named with the tool's error and the batch goes on. The status is 0 when
every file has its document, 1 when any failed or the batch itself failed,
2 for bad usage. Ctrl-C, SIGTERM or SIGHUP (a closed terminal, a dropped
SSH connection) stops the running tools and exits with 128 + the signal's
number (130, 143, 129).

Python 3.9 or later, standard library only.
"""

import argparse
import json
import math
import os
import queue
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import threading
import traceback

if sys.version_info < (3, 9):
    sys.exit("transcribe_many.py needs Python 3.9 or later")

PROGRESS = re.compile(r"Progress: (\d+)%")
# Windows has no SIGHUP.
STOP_SIGNALS = tuple(getattr(signal, name) for name in ("SIGINT", "SIGTERM", "SIGHUP")
                     if hasattr(signal, name))


class Stopped(Exception):
    """Ctrl-C, SIGTERM or SIGHUP; its argument is the signal's number."""


def raise_stopped(number, frame):
    raise Stopped(number)


def ignore_signal(number, frame):
    pass


def unescape_mount_field(field):
    # The kernel writes a space, a tab, a newline and a backslash in a
    # mount's paths as \040, \011, \012 and \134.
    return re.sub(r"\\([0-7]{3})", lambda octal: chr(int(octal.group(1), 8)), field)


def read_text(path):
    try:
        with open(path) as file:
            return file.read()
    except (OSError, UnicodeDecodeError):
        return None


def cgroup_cpu_limit(root="/"):
    """The CPU quota of this process's control groups, in cores (2.5 for
    250 ms of CPU time per 100 ms), the smallest one set on its group or any
    group above it, cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us) alike; None
    where none is set or none can be read. `root` is the file system's root,
    for tests. The tool counts its own cores by the same rule
    (src/platform/system/processor_cores.h): a change to one is a change to
    both."""
    own = read_text(os.path.join(root, "proc/self/cgroup"))
    mounts = read_text(os.path.join(root, "proc/self/mountinfo"))
    if own is None or mounts is None:
        return None
    groups = {}  # "cgroup2" or "cpu" -> the group's path in its hierarchy
    for line in own.splitlines():
        parts = line.split(":", 2)
        if len(parts) != 3:
            continue
        if parts[0] == "0" and parts[1] == "":
            groups["cgroup2"] = parts[2]
        elif "cpu" in parts[1].split(","):
            groups["cpu"] = parts[2]
    limits = []
    for line in mounts.splitlines():
        # "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS"
        if " - " not in line:
            continue
        before, after = line.split(" - ", 1)
        fields, tail = before.split(" "), after.split(" ")
        if len(fields) < 5 or len(tail) < 3:
            continue
        mount_root, mount_point = unescape_mount_field(fields[3]), unescape_mount_field(fields[4])
        kind, options = tail[0], tail[2]
        if kind == "cgroup2" and "cgroup2" in groups:
            path, v2 = groups["cgroup2"], True
        elif kind == "cgroup" and "cpu" in options.split(",") and "cpu" in groups:
            path, v2 = groups["cpu"], False
        else:
            continue
        # The group's folder: its path below the mount's root, under the
        # mount point. Inside a container the mount's root is the
        # container's own group and the path may not be below it: then the
        # mount point is the group.
        inside = (path + "/").startswith(mount_root.rstrip("/") + "/")
        below = os.path.relpath(path, mount_root) if inside else "."
        top = os.path.normpath(os.path.join(root, mount_point.lstrip("/")))
        folder = os.path.normpath(os.path.join(top, below))
        while True:
            limit = read_v2_limit(folder) if v2 else read_v1_limit(folder)
            if limit is not None:
                limits.append(limit)
            if folder == top or not folder.startswith(top):
                break
            folder = os.path.dirname(folder)
    return min(limits) if limits else None


def read_v2_limit(folder):
    text = read_text(os.path.join(folder, "cpu.max"))
    fields = text.split() if text else []
    if len(fields) == 2 and fields[0].isdigit() and fields[1].isdigit() \
            and int(fields[0]) > 0 and int(fields[1]) > 0:
        return int(fields[0]) / int(fields[1])
    return None  # "max": no quota


def read_v1_limit(folder):
    quota = read_text(os.path.join(folder, "cpu.cfs_quota_us"))
    period = read_text(os.path.join(folder, "cpu.cfs_period_us"))
    if quota and period and quota.strip().isdigit() and period.strip().isdigit() \
            and int(period) > 0 and int(quota) > 0:
        return int(quota) / int(period)
    return None  # -1: no quota


def usable_cores(root="/"):
    """The cores this process may use: those its affinity allows, which under
    taskset, a cpuset or a cluster's job are fewer than the machine has,
    capped by its control groups' CPU quota, rounded up, as a container
    limited to 2 CPUs on a 64-core host gets 2. At least 1."""
    if hasattr(os, "sched_getaffinity"):
        cores = len(os.sched_getaffinity(0))
    else:
        cores = os.cpu_count() or 1
    limit = cgroup_cpu_limit(root) if sys.platform.startswith("linux") else None
    if limit is not None:
        cores = min(cores, math.ceil(limit))
    return max(1, cores)


def listed_paths(list_file):
    # Read as bytes and decoded as the file system's names are, so that any
    # name the file system holds can be listed.
    if list_file == "-":
        data = sys.stdin.buffer.read()
    else:
        with open(list_file, "rb") as listed:
            data = listed.read()
    return [os.fsdecode(line) for line in data.splitlines() if line.strip()]


def gather_inputs(paths):
    """The files to transcribe, each once, in the order given."""
    files, seen = [], set()
    for path in paths:
        if os.path.isdir(path):
            found = [os.path.join(path, name) for name in sorted(os.listdir(path))]
            found = [name for name in found if os.path.isfile(name)]
        else:
            # Anything else goes to the tool, which names what is wrong with
            # it (a missing file, say) as one of the batch's failures.
            found = [path]
        for file in found:
            if os.path.abspath(file) not in seen:
                seen.add(os.path.abspath(file))
                files.append(file)
    return files


def document_path(audio, base, out):
    """Where the document of `audio` goes: its absolute path below `base`,
    under `out`, with ".json" appended. It depends on the file alone, so the
    same file always gets the same name and two files never share one,
    whichever batch, slice or machine handles them. None when `audio` is
    not below `base`."""
    try:
        below = os.path.relpath(os.path.abspath(audio), base)
    except ValueError:  # on Windows, another drive
        return None
    if below == os.curdir or below.split(os.sep)[0] == os.pardir:
        return None
    return os.path.join(out, below + ".json")


def record_path(document):
    return os.path.join(os.path.dirname(document), "." + os.path.basename(document) + ".source")


def input_identity(audio):
    """What the record beside a document says of the file it was made
    from. The path is absolute, so that machines which see the inputs at the
    same paths agree on it; the size and modification time tell a file
    changed since from the one transcribed."""
    status = os.stat(audio)
    return {"input": os.path.abspath(audio), "size": status.st_size,
            "modified_ns": status.st_mtime_ns}


def read_record(document):
    try:
        with open(record_path(document), "rb") as file:
            record = json.loads(file.read().decode("utf-8"))
        return record if isinstance(record, dict) else None
    except (OSError, ValueError):
        return None


DONE, PENDING, CHANGED = "done", "pending", "changed"


def in_the_way(document):
    return f"Error: {document} is in the way of its document and was left as it is (not a file)"


def document_state(audio, document):
    """DONE, PENDING (no document yet), CHANGED (its own document, made
    before the file changed) or, for a name that another file's document or
    anything else holds, the problem to name."""
    if not os.path.lexists(document):
        return PENDING
    if not os.path.isfile(document) or os.path.islink(document):
        return in_the_way(document)
    record = read_record(document)
    if record is None:
        return (f"Error: {document} is not known to be this file's document "
                f"(no record of its input) and was left as it is")
    try:
        identity = input_identity(audio)
    except OSError:
        identity = {"input": os.path.abspath(audio)}
    if record.get("input") != identity["input"]:
        return (f"Error: {document} is the document of {record.get('input')!s} "
                f"and was left as it is")
    same = all(record.get(key) == identity.get(key) for key in ("size", "modified_ns"))
    return DONE if same else CHANGED


def temporary_name(path):
    """A name beside `path` that no other write takes, on this machine or
    another sharing the folder: a process id alone repeats across hosts
    (and containers)."""
    unique = f"{socket.gethostname()}.{os.getpid()}.{secrets.token_hex(6)}"
    return os.path.join(os.path.dirname(path), f".{os.path.basename(path)}.{unique}.part")


def write_temporary(path, data):
    name = temporary_name(path)
    try:
        with open(name, "xb") as file:
            file.write(data)
            # On the disk before it takes its real name, so that a power cut
            # cannot leave that name on an empty file.
            file.flush()
            os.fsync(file.fileno())
    except BaseException:
        remove_quietly(name)
        raise
    return name


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


class NameTaken(Exception):
    """The document's name turned out to be another file's."""


def write_document(document, identity, data):
    """Writes `data` as the document made from the file `identity` names, and
    the record that says so. The record takes its name first, by a hard
    link, which fails when the name exists, so that of two files whose
    documents meet on one name (a case-insensitive share) only one claims
    it, even on two machines at once; then the document takes its name by a
    rename, which replaces a file all at once. A batch stopped between the
    two finds a record and no document: the file is pending again."""
    os.makedirs(os.path.dirname(document), exist_ok=True)
    record = record_path(document)
    new_record = write_temporary(record, json.dumps(identity, sort_keys=True).encode("utf-8"))
    new_document = None
    try:
        new_document = write_temporary(document, data)
        try:
            os.link(new_record, record)
        except FileExistsError:
            current = read_record(document)
            if current is None or current.get("input") != identity["input"]:
                other = current.get("input") if current else "another file"
                raise NameTaken(f"Error: {document} was taken by the document of {other!s} "
                                f"while this file was transcribed, and was left as it is")
            os.replace(new_record, record)
        if os.path.lexists(document) and not os.path.isfile(document):
            raise NameTaken(in_the_way(document))
        os.replace(new_document, document)
        new_document = None
    finally:
        remove_quietly(new_record)
        if new_document is not None:
            remove_quietly(new_document)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def say(text, stream=None):
    """Writes to standard error (or `stream`), whose reader may be gone: a
    closed terminal or a dropped SSH connection must not fail the batch
    before its signal stops it, nor a document being written."""
    stream = stream or sys.stderr
    try:
        stream.write(text)
        stream.flush()
    except (OSError, ValueError):
        pass


class Batch:
    """What the runs share, and the one progress line that shows it. Every
    field is changed holding `lock`."""

    def __init__(self, tool, options, environment, total, already_done):
        self.tool, self.options, self.environment = tool, options, environment
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)  # a file or a run is over
        self.total = total
        self.finished = already_done  # files with their document, or failed
        self.failed = 0
        self.running = {}  # child process -> the last percent it told
        self.stopping = False
        self.fault = None  # what went wrong in a worker, which ends the batch
        self.terminal = sys.stderr.isatty()
        self.shown, self.width = None, 0

    def draw(self):
        percent = (100 * self.finished + sum(self.running.values())) // self.total
        text = f"{self.finished}/{self.total} files done, {self.failed} failed, {percent}%"
        # Redrawn only when it changes: with many runs at once, each run's
        # every percent would otherwise be a line of its own in a log.
        if text == self.shown:
            return
        self.shown = text
        if self.terminal:
            say("\r" + text.ljust(self.width))
            self.width = len(text)
        else:
            say(text + "\n")

    def report(self, message):
        # On a terminal the message takes the progress line's place, and the
        # progress line is drawn again below it.
        if self.terminal:
            say("\r" + message.ljust(self.width) + "\n")
            self.shown, self.width = None, 0
        else:
            say(message + "\n")
        self.draw()

    def count(self, audio, problem):
        """Counts `audio` as finished, failed when there is a `problem`."""
        self.finished += 1
        if problem is not None:
            self.failed += 1
            self.report(f"{audio}: {problem}")
        self.draw()
        self.changed.notify_all()

    def end_line(self):
        if self.terminal and self.shown is not None:
            say("\n")

    def work(self, pending):
        """Takes files from `pending` and transcribes them, one at a time,
        until there are none left or the batch is stopped. Anything that goes
        wrong here other than with a file ends the batch: the main thread
        waits for files to be counted, and one never counted would keep it
        waiting for ever."""
        try:
            while not self.stopping:
                try:
                    audio, document = pending.get_nowait()
                except queue.Empty:
                    return
                self.transcribe(audio, document)
        except BaseException:
            with self.lock:
                if self.fault is None:
                    self.fault = traceback.format_exc()
                self.changed.notify_all()

    def transcribe(self, audio, document):
        command = [self.tool, "--input", audio, "--progress"] + self.options
        try:
            # Taken before the run, so that a file that changes while it is
            # transcribed is found changed next time.
            identity = input_identity(audio)
        except OSError:
            identity = None  # the tool names what is wrong with it
        with self.lock:
            # Started holding the lock, so that stop() either sees this run
            # and ends it, or is seen here and no run starts.
            if self.stopping:
                return
            try:
                # In a session of its own, so that Ctrl-C and a closing
                # terminal reach this program alone, which ends the runs
                # itself: a run the terminal ended first would be counted as
                # a failure.
                child = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         env=self.environment, start_new_session=True)
            except OSError as problem:
                self.count(audio, f"Error: cannot start {self.tool}: {problem.strerror}")
                return
            self.running[child] = 0
            self.draw()

        status = None
        try:
            # Standard output is read on its own thread: a long recording's
            # document can outgrow the pipe's buffer while standard error is
            # still being read here.
            output = []
            reader = threading.Thread(target=lambda: output.append(child.stdout.read()))
            reader.start()
            error = None
            for line in child.stderr:
                line = line.decode("utf-8", "replace").rstrip("\r\n")
                match = PROGRESS.fullmatch(line)
                if match:
                    with self.lock:
                        self.running[child] = int(match.group(1))
                        self.draw()
                elif line.startswith("Error: "):
                    error = line
            reader.join()
            status = child.wait()

            problem = None
            if status == 0:
                try:
                    json.loads(output[0])
                    if identity is None:
                        raise FileNotFoundError(audio)
                    write_document(document, identity, output[0])
                except ValueError:
                    problem = "Error: the tool's standard output is not a JSON document"
                except NameTaken as taken:
                    problem = str(taken)
                except OSError as failure:
                    problem = f"Error: cannot write {document}: {failure.strerror}"
            elif status < 0:
                problem = f"the tool was killed by {signal_name(-status)}"
            else:
                problem = error or f"Error: the tool ended with status {status} and no error line"
        finally:
            # Whatever happened above, the run is over when this returns:
            # stop() waits for every run to be taken off `running`.
            if status is None:
                child.kill()
                child.wait()
            with self.lock:
                del self.running[child]
                self.changed.notify_all()
        with self.lock:
            if self.stopping and status != 0:
                return  # ended by stop(): not a failure, only not done yet
            self.count(audio, problem)

    def wait(self):
        """Waits until every file is finished or a worker has failed."""
        with self.lock:
            while self.finished < self.total and self.fault is None:
                self.changed.wait()

    def stop(self):
        """Ends the running tools, starts no more, and waits until every run
        is over. The tool writes no files, so ending it is all the clean-up
        there is; a document being written is finished."""
        with self.lock:
            self.stopping = True
            for child in self.running:
                child.terminate()
            while self.running:
                self.changed.wait()


def positive_number(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"not a whole number of 1 or more: {text!r}")
    return int(text)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="--jobs defaults to half the usable cores; --base to the root.")
    parser.add_argument("tool")
    parser.add_argument("inputs", nargs="*", metavar="FOLDER|AUDIO")
    parser.add_argument("--list", metavar="FILE")
    parser.add_argument("--out", metavar="DIR", required=True)
    parser.add_argument("--base", metavar="DIR", default=os.path.abspath(os.sep))
    parser.add_argument("--jobs", metavar="N", type=positive_number,
                        default=None)
    parser.add_argument("--locale")
    parser.add_argument("--vocabulary", metavar="FILE")
    arguments = parser.parse_intermixed_args()

    if not arguments.inputs and arguments.list is None:
        parser.error("give a folder, audio files or --list FILE")
    if shutil.which(arguments.tool) is None:
        parser.error(f"cannot run the tool: {arguments.tool}")
    # The options every run gets. The vocabulary's path is made absolute, so
    # that it names the same file whatever folder a run starts in.
    options = []
    if arguments.locale is not None:
        options += ["--locale", arguments.locale]
    if arguments.vocabulary is not None:
        if not os.path.isfile(arguments.vocabulary):
            parser.error(f"no vocabulary file at {arguments.vocabulary}")
        options += ["--vocabulary", os.path.abspath(arguments.vocabulary)]
    try:
        files = gather_inputs(arguments.inputs +
                              (listed_paths(arguments.list) if arguments.list else []))
    except OSError as problem:
        parser.error(f"cannot read {problem.filename}: {problem.strerror}")
    if not files:
        print("no files to transcribe")
        return 0
    base = os.path.abspath(arguments.base)
    documents = [document_path(f, base, arguments.out) for f in files]
    outside = [f for f, d in zip(files, documents) if d is None]
    if outside:
        parser.error(f"{len(outside)} files are not below the --base folder {base}, "
                     f"such as {outside[0]}")

    try:
        # Made now, so that an output folder that cannot be made fails the
        # batch at once rather than each file after its transcription.
        os.makedirs(arguments.out, exist_ok=True)
    except OSError as problem:
        parser.error(f"cannot make {arguments.out}: {problem.strerror}")
    states = [document_state(f, d) for f, d in zip(files, documents)]
    pending = [(f, d) for f, d, state in zip(files, documents, states)
               if state in (PENDING, CHANGED)]
    blocked = [(f, state) for f, state in zip(files, states)
               if state not in (DONE, PENDING, CHANGED)]
    # Counted once: it reads the control groups' files.
    cores = usable_cores()
    jobs = arguments.jobs or max(1, cores // 2)
    runs = max(1, min(jobs, len(pending)))
    environment = dict(os.environ)
    # Each run's share of the cores: runs that each take every core start a
    # thread per core and spend their time waiting for each other.
    environment.setdefault("VORN_CORES", str(max(1, cores // runs)))
    done_before = states.count(DONE)
    batch = Batch(arguments.tool, options, environment,
                  total=len(files), already_done=done_before)
    work = queue.SimpleQueue()
    for item in pending:
        work.put(item)
    workers = [threading.Thread(target=batch.work, args=(work,)) for _ in range(runs)]

    for number in STOP_SIGNALS:
        signal.signal(number, raise_stopped)
    # The batch waits on its own record of the runs rather than joining the
    # workers: Python 3.11's Thread.join, cut short by Ctrl-C, takes the
    # thread for ended, and a second join would not wait for its tool.
    try:
        with batch.lock:
            batch.draw()
            for audio, problem in blocked:
                batch.count(audio, problem)
            for audio, state in zip(files, states):
                if state == CHANGED:
                    batch.report(f"{audio}: changed since its document was made; "
                                 "transcribing it again")
        for worker in workers:
            worker.start()
        batch.wait()
    except Stopped as stop:
        stopped_by = stop.args[0]
    else:
        stopped_by = None
    finally:
        # Nothing may end this program while a tool runs, not a second
        # Ctrl-C, nor a fault: the tools run in sessions of their own, and
        # nothing else would end them. A handler that does nothing, not
        # SIG_IGN: a run a worker starts before stop() marks the batch
        # stopping would inherit ignored signals, and would not end when
        # stop() terminates it.
        for number in STOP_SIGNALS:
            signal.signal(number, ignore_signal)
        batch.stop()
        batch.end_line()

    if stopped_by is not None:
        say(f"stopped with {len(files) - batch.finished} of {len(files)} to go; "
            "the same command goes on from here\n")
        return 128 + stopped_by
    if batch.fault is not None:
        say(batch.fault)
        say("Error: the batch stopped on a fault of its own (above); "
            "the same command goes on from here\n")
        return 1
    say(f"transcribed {len(pending) - batch.failed + len(blocked)}, already done {done_before}, "
        f"failed {batch.failed} (of {len(files)}); documents in {arguments.out}\n", sys.stdout)
    return 1 if batch.failed else 0


if __name__ == "__main__":
    sys.exit(main())
