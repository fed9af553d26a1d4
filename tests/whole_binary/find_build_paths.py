#!/usr/bin/env python3
"""Finds the folders a build ran in inside the files it installed.

Usage: find_build_paths.py --control FILE --folder PATH [--folder PATH]...
                           [--also PATH]... INSTALLED_FOLDER

Every file under INSTALLED_FOLDER is read as bytes and searched for each
--folder and --also path, as UTF-8 and as UTF-16 (Windows keeps some strings
so), both as given and with symbolic links resolved. Each find is printed
("FILE names FOLDER: ...the text around it...") and makes the exit status 1.

A search that finds nothing proves something only if it would have found the
folders where they are. So each --folder must be found in the --control file
(the build folder's CMakeCache.txt names the checkout, the build folder and
the cache): a --folder missing from it stops the check with status 2, as a
check that could pass by chance. --also paths (the home folder) have no
such control; give them with a trailing slash to find only paths below
them.
"""

import argparse
import os
import sys


def forms(path):
    """(bytes, encoding) a path may be written as in a binary. A path given
    with a trailing slash is searched with it (a home folder: "/root/")."""
    slash = "/" if path.endswith("/") else ""
    texts = {path.rstrip("/") + slash, os.path.realpath(path).rstrip("/") + slash}
    return sorted((text.encode(encoding), encoding)
                  for text in texts if text for encoding in ("utf-8", "utf-16-le"))


def context(data, at, length, encoding):
    margin = 40 if encoding == "utf-8" else 80  # even, to keep UTF-16 aligned
    text = data[max(0, at - margin):at + length + margin].decode(encoding, "replace")
    return "".join(c if c.isprintable() else "." for c in text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--control", required=True)
    parser.add_argument("--folder", action="append", required=True)
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("installed")
    args = parser.parse_args()

    with open(args.control, "rb") as f:
        control = f.read()
    for folder in args.folder:
        if not any(form in control for form, _ in forms(folder)):
            print(f"find_build_paths.py: {folder} is not in {args.control}: "
                  "the check would not see it", file=sys.stderr)
            return 2

    needles = [(folder, form, encoding)
               for folder in args.folder + args.also for form, encoding in forms(folder)]
    finds = 0
    for root, _, files in os.walk(args.installed):
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            for folder, form, encoding in needles:
                at = data.find(form)
                if at >= 0:
                    count = data.count(form)
                    print(f"{os.path.relpath(path, args.installed)} names {folder} "
                          f"({count} times), e.g. ...{context(data, at, len(form), encoding)}...")
                    finds += 1
    return 1 if finds else 0


if __name__ == "__main__":
    sys.exit(main())
