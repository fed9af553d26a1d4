#!/usr/bin/env python3
"""tests/whole_binary/find_build_paths.py finds a build folder wherever it is
written, and refuses to pass when it could not have seen one."""

import os
import subprocess
import sys
import tempfile
import unittest

FIND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "find_build_paths.py")


class FindBuildPathsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.build = os.path.join(self.dir.name, "an-unusual-build-folder-x7q")
        self.control = os.path.join(self.dir.name, "CMakeCache.txt")
        with open(self.control, "w") as f:
            f.write(f"CMAKE_CACHEFILE_DIR:INTERNAL={self.build}\n")
        self.installed = os.path.join(self.dir.name, "installed")
        os.makedirs(self.installed)

    def find(self, *folders):
        args = [sys.executable, FIND, "--control", self.control]
        for folder in folders or (self.build,):
            args += ["--folder", folder]
        return subprocess.run(args + [self.installed], capture_output=True, text=True)

    def install(self, data):
        with open(os.path.join(self.installed, "tool"), "wb") as f:
            f.write(b"\x7fELF\0" + data + b"\0tail")

    def test_a_clean_tree_passes(self):
        self.install(b"src/main.cc:12: assertion failed")
        self.assertEqual(self.find().returncode, 0)

    def test_a_folder_is_found_in_either_encoding(self):
        path = self.build + "/src/main.cc"
        for encoding in ("utf-8", "utf-16-le"):
            with self.subTest(encoding):
                self.install(path.encode(encoding))
                result = self.find()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"tool names {self.build}", result.stdout)

    def test_a_folder_the_control_lacks_fails_the_check(self):
        self.install(b"nothing")
        result = self.find(self.build, "/a/folder/the/build/never/named")
        self.assertEqual(result.returncode, 2)
        self.assertIn("would not see it", result.stderr)


if __name__ == "__main__":
    unittest.main()
