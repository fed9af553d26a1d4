#!/usr/bin/env python3
"""scripts/lib/pack_archive.py gives the same bytes for the same files,
whenever, wherever and by whomever they were written."""

import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACK = os.path.join(ROOT, "scripts", "lib", "pack_archive.py")
EPOCH = "1700000000"


def make_tree(folder, mtime, umask, reverse):
    """The same files, written in another order, at another time, under
    another umask."""
    old = os.umask(umask)
    try:
        names = ["bin/tool", "share/doc/NOTICES.md", "share/models/a.bin", "share/models/b.bin"]
        for name in reversed(names) if reverse else names:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(name.encode() * 100)
            if name.startswith("bin/"):
                os.chmod(path, 0o777 & ~umask)
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                os.utime(os.path.join(root, name), (mtime, mtime))
    finally:
        os.umask(old)


def pack(archive, folder, epoch=EPOCH):
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = epoch
    return subprocess.run([sys.executable, PACK, archive, folder, "top-1.0"],
                          env=env, capture_output=True, text=True)


class PackArchiveTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.a = os.path.join(self.dir.name, "a")
        self.b = os.path.join(self.dir.name, "elsewhere", "b")
        make_tree(self.a, 1_000_000_000, 0o022, reverse=False)
        make_tree(self.b, 1_800_000_000, 0o077, reverse=True)

    def both(self, suffix):
        out = []
        for folder, name in ((self.a, "one"), (self.b, "two")):
            archive = os.path.join(self.dir.name, name + suffix)
            result = pack(archive, folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(archive, "rb") as f:
                out.append((archive, f.read()))
        return out

    def test_the_same_files_give_the_same_bytes(self):
        for suffix in (".tar.gz", ".zip"):
            with self.subTest(suffix):
                (first, one), (_, two) = self.both(suffix)
                self.assertEqual(one, two)

    def test_tar_entries_are_sorted_with_the_commits_time_root_and_fixed_modes(self):
        (archive, _), _ = self.both(".tar.gz")
        with tarfile.open(archive) as tar:
            members = tar.getmembers()
        self.assertEqual([m.name for m in members], [
            "top-1.0", "top-1.0/bin", "top-1.0/bin/tool", "top-1.0/share", "top-1.0/share/doc",
            "top-1.0/share/doc/NOTICES.md", "top-1.0/share/models",
            "top-1.0/share/models/a.bin", "top-1.0/share/models/b.bin"])
        for m in members:
            self.assertEqual((m.mtime, m.uid, m.gid, m.uname), (int(EPOCH), 0, 0, "root"), m.name)
        modes = {m.name: m.mode for m in members}
        self.assertEqual(modes["top-1.0/bin/tool"], 0o755)
        self.assertEqual(modes["top-1.0/share"], 0o755)
        self.assertEqual(modes["top-1.0/share/models/a.bin"], 0o644)

    def test_zip_entries_keep_their_modes_and_contents(self):
        (archive, _), _ = self.both(".zip")
        with zipfile.ZipFile(archive) as z:
            infos = {i.filename: i for i in z.infolist()}
            self.assertEqual(z.read("top-1.0/share/models/b.bin"), b"share/models/b.bin" * 100)
        self.assertEqual(infos["top-1.0/bin/tool"].external_attr >> 16 & 0o777, 0o755)
        self.assertEqual(infos["top-1.0/share/doc/NOTICES.md"].external_attr >> 16 & 0o777, 0o644)
        self.assertEqual(infos["top-1.0/bin/tool"].date_time, (2023, 11, 14, 22, 13, 20))

    def test_without_a_source_time_nothing_is_written(self):
        archive = os.path.join(self.dir.name, "none.tar.gz")
        result = pack(archive, self.a, epoch=None)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("SOURCE_DATE_EPOCH", result.stderr)
        self.assertFalse(os.path.exists(archive))


if __name__ == "__main__":
    unittest.main()
