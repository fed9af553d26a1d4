#!/usr/bin/env python3
"""Packs a folder into a .tar.gz or .zip that depends on nothing but the files.

Usage: pack_archive.py ARCHIVE FOLDER TOP

Writes ARCHIVE (.tar.gz or .zip, by its name) holding FOLDER's contents
under the one top folder TOP. Two runs over the same files give the same
bytes, whoever runs them and whenever:

- entries are listed in byte order of their paths, folders before what they
  hold;
- every entry's time is SOURCE_DATE_EPOCH (the commit's time, set by
  scripts/build-bundle.sh), never the file's;
- owners are root (tar) or absent (zip), whatever user built it;
- modes are 755 for folders and executables and 644 for the rest, whatever
  the umask was;
- the gzip header names no file and no time.

GNU tar can do most of this with the right options, but zip tools cannot
(Info-ZIP records local times and the user's ids, and CMake's zip writer
lists files in the order the file system returns them), so both formats are
written here, the same way.
"""

import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile


def entries(folder):
    """(relative path, absolute path) of everything under folder, sorted."""
    found = []
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            found.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    return sorted(found, key=lambda item: item[0].encode())


def mode_of(path):
    st = os.lstat(path)
    if stat.S_ISDIR(st.st_mode) or st.st_mode & stat.S_IXUSR:
        return 0o755
    return 0o644


# gzip's default level: level 9 made the bundle 1% smaller in three times
# the time.
LEVEL = 6


def pack_tar(archive, folder, top, epoch):
    with open(archive, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=LEVEL) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as tar:
        def add(name, path):
            info = tar.gettarinfo(path, arcname=name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if not info.issym():
                info.mode = mode_of(path)
            if info.isfile():
                with open(path, "rb") as data:
                    tar.addfile(info, data)
            else:
                tar.addfile(info)
        add(top, folder)
        for name, path in entries(folder):
            add(f"{top}/{name}", path)


def pack_zip(archive, folder, top, epoch):
    # Zip times are local calendar times without a zone; the commit's time
    # in UTC is the one reading that does not depend on the machine's zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip cannot go before 1980
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=LEVEL) as out:
        def add(name, path):
            is_dir = os.path.isdir(path)
            if os.path.islink(path):
                raise SystemExit(f"pack_archive.py: {path} is a link, which a zip cannot hold")
            info = zipfile.ZipInfo(name + ("/" if is_dir else ""), date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read
            info.external_attr = ((stat.S_IFDIR if is_dir else stat.S_IFREG) | mode_of(path)) << 16
            if is_dir:
                out.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data:
                    out.writestr(info, data.read(), compresslevel=LEVEL)
        add(top, folder)
        for name, path in entries(folder):
            add(f"{top}/{name}", path)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__.split("\n\n")[1])
    archive, folder, top = sys.argv[1:]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        raise SystemExit("pack_archive.py: SOURCE_DATE_EPOCH must be set to the commit's time in seconds")
    partial = archive + ".partial"
    if archive.endswith(".zip"):
        pack_zip(partial, folder, top, int(epoch))
    elif archive.endswith(".tar.gz"):
        pack_tar(partial, folder, top, int(epoch))
    else:
        raise SystemExit(f"pack_archive.py: {archive} is neither .tar.gz nor .zip")
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
