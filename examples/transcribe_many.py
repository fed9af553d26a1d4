#!/usr/bin/env python3
"""Transcribes many audio files with vorn-speech, several at once, the way a
desktop application works through a queue of files: one JSON document per
file, and one progress line for the whole batch.

  examples/transcribe_many.py TOOL FOLDER --out DIR [--jobs N] [--locale LOCALE]
  examples/transcribe_many.py TOOL AUDIO... --out DIR [--jobs N] [--locale LOCALE]
  examples/transcribe_many.py TOOL --list FILE --out DIR [--jobs N] [--locale LOCALE]

TOOL is the tool's path (build/vorn-speech after a build). A FOLDER stands
for its regular files (not those of its subfolders), in name order; --list
FILE adds the paths in FILE, one a line ("-" reads standard input), to any
FOLDER or AUDIO given. Each
file's document is DIR/NAME.json, NAME being the file's path below the
folder all the inputs share: FOLDER/talk.mp3 gives DIR/talk.mp3.json. A
document appears whole or not at all, and a file whose document is already
there is skipped, so a stopped batch, started again, goes on where it
stopped.

--jobs N runs the tool N times at once (default: half the cores), and tells
each run through VORN_CORES to use its share of the cores; a VORN_CORES set
by the caller is passed on as it is. Progress is one redrawn line when
standard error is a terminal, plain lines otherwise. A file that fails is
named with the tool's error and the batch goes on. The status is 0 when
every file has its document, 1 when any failed, 2 for bad usage. Ctrl-C (or
SIGTERM) stops the running tools and exits with 130 (143).

Standard library only.
"""

import argparse
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading

PROGRESS = re.compile(r"Progress: (\d+)%")


class Stopped(Exception):
    """Ctrl-C or SIGTERM; its argument is the signal's number."""


def raise_stopped(number, frame):
    raise Stopped(number)


def usable_cores():
    # The cores this process may run on, which under taskset, a container or
    # a cluster's job are fewer than the machine has.
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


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


def document_paths(files, out):
    """Where each file's document goes: its path below the deepest folder
    all the inputs share, under `out`, with ".json" appended. Two inputs
    never share a document, and the same inputs always get the same names,
    which is what lets a second batch find the first one's documents."""
    common = os.path.commonpath([os.path.dirname(os.path.abspath(f)) for f in files])
    return [os.path.join(out, os.path.relpath(os.path.abspath(f), common) + ".json")
            for f in files]


def write_whole(path, data):
    """Writes `data` to `path` so that `path` never holds part of it: it is
    written beside it under a name no batch takes for a document, then
    renamed, and a rename replaces a file all at once."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = os.path.join(os.path.dirname(path),
                           f".{os.path.basename(path)}.{os.getpid()}.part")
    try:
        with open(partial, "wb") as file:
            file.write(data)
            # On the disk before it takes the document's name, so that a
            # power cut cannot leave the name on an empty file.
            file.flush()
            os.fsync(file.fileno())
        os.replace(partial, path)
    except BaseException:
        try:
            os.remove(partial)
        except OSError:
            pass
        raise


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


class Batch:
    """What the runs share, and the one progress line that shows it. Every
    field is changed holding `lock`."""

    def __init__(self, tool, locale, environment, total, already_done):
        self.tool, self.locale, self.environment = tool, locale, environment
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)  # a file or a run is over
        self.total = total
        self.finished = already_done  # files with their document, or failed
        self.failed = 0
        self.running = {}  # child process -> the last percent it told
        self.stopping = False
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
            sys.stderr.write("\r" + text.ljust(self.width))
            self.width = len(text)
        else:
            sys.stderr.write(text + "\n")
        sys.stderr.flush()

    def report(self, message):
        # On a terminal the message takes the progress line's place, and the
        # progress line is drawn again below it.
        if self.terminal:
            sys.stderr.write("\r" + message.ljust(self.width) + "\n")
            self.shown, self.width = None, 0
        else:
            sys.stderr.write(message + "\n")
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
            sys.stderr.write("\n")

    def work(self, pending):
        """Takes files from `pending` and transcribes them, one at a time,
        until there are none left or the batch is stopped."""
        while not self.stopping:
            try:
                audio, document = pending.get_nowait()
            except queue.Empty:
                return
            self.transcribe(audio, document)

    def transcribe(self, audio, document):
        command = [self.tool, "--input", audio, "--progress"]
        if self.locale is not None:
            command += ["--locale", self.locale]
        with self.lock:
            # Started holding the lock, so that stop() either sees this run
            # and ends it, or is seen here and no run starts.
            if self.stopping:
                return
            try:
                # In a process group of its own, so that Ctrl-C reaches this
                # program alone, which ends the runs itself: a run the
                # terminal ended first would be counted as a failure.
                child = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         env=self.environment, process_group=0)
            except OSError as problem:
                self.count(audio, f"Error: cannot start {self.tool}: {problem.strerror}")
                return
            self.running[child] = 0
            self.draw()

        # Standard output is read on its own thread: a long recording's
        # document can outgrow the pipe's buffer while standard error is
        # still being read here.
        output = []
        reader = threading.Thread(target=lambda: output.append(child.stdout.read()))
        reader.start()
        error = None
        for line in child.stderr:
            line = line.decode("utf-8", "replace").rstrip("\r\n")
            if match := PROGRESS.fullmatch(line):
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
                write_whole(document, output[0])
            except ValueError:
                problem = "Error: the tool's standard output is not a JSON document"
            except OSError as failure:
                problem = f"Error: cannot write {document}: {failure.strerror}"
        elif status < 0:
            problem = f"the tool was killed by {signal_name(-status)}"
        else:
            problem = error or f"Error: the tool ended with status {status} and no error line"

        with self.lock:
            # Only now, its document written, is the run over: stop() waits
            # for this.
            del self.running[child]
            self.changed.notify_all()
            if self.stopping and status != 0:
                return  # ended by stop(): not a failure, only not done yet
            self.count(audio, problem)

    def wait(self):
        """Waits until every file is finished."""
        with self.lock:
            while self.finished < self.total:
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
        epilog="--jobs defaults to half the cores this program may run on.")
    parser.add_argument("tool")
    parser.add_argument("inputs", nargs="*", metavar="FOLDER|AUDIO")
    parser.add_argument("--list", metavar="FILE")
    parser.add_argument("--out", metavar="DIR", required=True)
    parser.add_argument("--jobs", metavar="N", type=positive_number,
                        default=max(1, usable_cores() // 2))
    parser.add_argument("--locale")
    arguments = parser.parse_intermixed_args()

    if not arguments.inputs and arguments.list is None:
        parser.error("give a folder, audio files or --list FILE")
    if shutil.which(arguments.tool) is None:
        parser.error(f"cannot run the tool: {arguments.tool}")
    try:
        files = gather_inputs(arguments.inputs +
                              (listed_paths(arguments.list) if arguments.list else []))
    except OSError as problem:
        parser.error(f"cannot read {problem.filename}: {problem.strerror}")
    if not files:
        print("no files to transcribe")
        return 0

    try:
        # Made now, so that an output folder that cannot be made fails the
        # batch at once rather than each file after its transcription.
        os.makedirs(arguments.out, exist_ok=True)
    except OSError as problem:
        parser.error(f"cannot make {arguments.out}: {problem.strerror}")
    documents = document_paths(files, arguments.out)
    pending = [(f, d) for f, d in zip(files, documents) if not os.path.exists(d)]
    runs = max(1, min(arguments.jobs, len(pending)))
    environment = dict(os.environ)
    # Each run's share of the cores: runs that each take every core start a
    # thread per core and spend their time waiting for each other.
    environment.setdefault("VORN_CORES", str(max(1, usable_cores() // runs)))
    batch = Batch(arguments.tool, arguments.locale, environment,
                  total=len(files), already_done=len(files) - len(pending))
    work = queue.SimpleQueue()
    for item in pending:
        work.put(item)
    workers = [threading.Thread(target=batch.work, args=(work,)) for _ in range(runs)]

    signal.signal(signal.SIGINT, raise_stopped)
    signal.signal(signal.SIGTERM, raise_stopped)
    # The batch waits on its own record of the runs rather than joining the
    # workers: Python 3.11's Thread.join, cut short by Ctrl-C, takes the
    # thread for ended, and a second join would not wait for its tool.
    try:
        with batch.lock:
            batch.draw()
        for worker in workers:
            worker.start()
        batch.wait()
    except Stopped as stop:
        # A second Ctrl-C must not cut the clean-up short and leave tools
        # running with no one to end them.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        batch.stop()
        batch.end_line()
        print(f"stopped with {len(files) - batch.finished} of {len(files)} to go; "
              "the same command goes on from here", file=sys.stderr)
        return 128 + stop.args[0]

    batch.end_line()
    print(f"transcribed {len(pending) - batch.failed}, already done {len(files) - len(pending)}, "
          f"failed {batch.failed} (of {len(files)}); documents in {arguments.out}")
    return 1 if batch.failed else 0


if __name__ == "__main__":
    sys.exit(main())
