#!/usr/bin/env python3
"""Writes the notices a bundle carries (share/doc/vorn-speech/).

What is in the bundle is read from the build itself, so that nothing added
later goes out without its terms:
- the linker's maps of the tool and of the libraries of ours installed
  beside it (-Map, one --map each): every object file linked in and every
  archive member the link pulled in;
- the files the bundle installs beside the tool (--installed DEST=SOURCE,
  recorded by the same CMake call that installs them).

Each of those files is then traced to where it came from:
- the tool's own objects (under --own, the build folder) are ours
  (--project-licence); an object made from data or headers of a Debian
  package (--derived MEMBER=FILE: our object or a third-party build's)
  also carries that package's terms;
- a library of a third-party build of ours (--built NAME SOURCE FILE...)
  is that source: its Debian revision (.debian-version) and
  debian/copyright when it is a Debian source, its upstream licence files,
  and the patches we apply (--patch NAME FILE);
- a Debian library that a user may replace with a changed build of their
  own (--replaceable NAME LICENCE FILE, for the LGPL's relinking) is the
  Debian package while dpkg owns it, and otherwise that changed build;
- a file of an installed Debian package (every other library, the runtime,
  Debian's models) is that package: the version dpkg reports, its
  copyright file, and its source package;
- a file of this repository (a model we ship) is named by the NOTICE file
  of its folder.
Any file that traces to none of them is an error, and nothing is written:
a library added without its notice fails the build.

Shared libraries the link names (the C library, the loader) stay the
system's and are listed as such.

Writes, in --out: LICENSE (the project's), NOTICES.md (every component:
version, where its source is, the bundle's files that come from it, its
licence files), licenses/ (the licence files), RELINKING.md (from
--relinking, with @VERSION@ names filled in) and components.tsv (one line
per linked or installed file and its component, for tools and tests).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path


class NoticeError(Exception):
    pass


@dataclass
class Component:
    key: str                      # its folder under licenses/
    title: str
    version: str
    source: str                   # where its corresponding source is
    licence_files: list = field(default_factory=list)  # (name in bundle, path)
    files: set = field(default_factory=set)             # what in the bundle comes from it
    extra: list = field(default_factory=list)           # further lines for NOTICES.md


def parse_link_map(map_path, link_dir):
    """Returns (inputs, shared): the linked object files and archive members
    as (file, member-or-None) with absolute paths, and the shared libraries
    the link named."""
    inputs, shared = set(), set()
    section = None

    def absolute(path):
        path = path.strip()
        return os.path.normpath(path if os.path.isabs(path) else os.path.join(link_dir, path))

    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Archive member included"):
                section = "members"
                continue
            if section == "members":
                if line and not line[0].isspace():
                    match = re.match(r"^(.*?\.(?:a|lib))\(([^)]*)\)", line)
                    if match:
                        inputs.add((absolute(match.group(1)), match.group(2)))
                    elif line[0].isupper():
                        section = None
                continue
            if line.startswith("LOAD "):
                path = absolute(line[5:])
                name = os.path.basename(path)
                if re.search(r"\.so(\.[0-9]+)*$", name) or name.endswith(".dll"):
                    shared.add(path)
                elif name.endswith((".o", ".obj")):
                    inputs.add((path, None))
                # An archive counts only through the members it gave.
    if not inputs:
        raise NoticeError(f"{map_path} names no linked file: is it the linker's map?")
    return inputs, shared


def dpkg_owners(paths):
    """Maps each path that an installed Debian package owns to that package."""
    owners = {}
    if not paths:
        return owners
    real = {os.path.realpath(p): p for p in paths}
    # dpkg knows files by the path its package installed, which on a
    # merged-/usr system may be /lib/... for what is really /usr/lib/...
    queries = set(real)
    for path in real:
        if path.startswith("/usr/"):
            queries.add(path[4:])
    result = subprocess.run(["dpkg-query", "-S", *sorted(queries)], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith("diversion by "):
            continue
        packages, _, path = line.partition(": ")
        if path.startswith("/") and not path.startswith("/usr/") and "/usr" + path in real:
            path = "/usr" + path
        if path in real:
            owners[real[path]] = packages.split(",")[0].strip()
    return owners


def package_facts(package):
    fields = "${Package}\t${Version}\t${source:Package}\t${source:Version}"
    result = subprocess.run(["dpkg-query", "-W", "-f", fields, package],
                            capture_output=True, text=True, check=True)
    name, version, source, source_version = result.stdout.split("\t")
    return name, version, source, source_version


def summarized(files):
    """The files of a component, an archive's members counted rather than
    named (components.tsv names each)."""
    members, rest = {}, set()
    for f in files:
        match = re.match(r"^([^()]+\.(?:a|lib))\(([^)]*)\)$", f)
        if match:
            members.setdefault(match.group(1), set()).add(match.group(2))
        else:
            rest.add(f)
    named = [f"{archive} ({len(m)} of its objects)" for archive, m in members.items()]
    return sorted(named + sorted(rest))


def slug(text):
    return re.sub(r"[^A-Za-z0-9.+-]+", "-", text).strip("-").lower()


class Notices:
    def __init__(self, args):
        self.args = args
        self.components = {}
        self.rows = []  # (what, component key)
        self.system = set()

    def component(self, key, **facts):
        if key not in self.components:
            self.components[key] = Component(key=key, **facts)
        return self.components[key]

    def project(self):
        return self.component(
            "vorn-speech", title="vorn-speech", version=self.args.version,
            source="this tool's source repository, at the version above",
            licence_files=[("LICENSE", self.args.project_licence)])

    def debian_package(self, package):
        name, version, source, source_version = package_facts(package)
        component = self.component(
            f"debian-{source}", title=f"{source} (Debian 12 source package)",
            version=source_version,
            source=f"Debian's source package `{source}` at version `{source_version}`, "
                   f"from Debian's archive (`apt-get source {source}={source_version}`) "
                   f"or its snapshot archive once Debian 12 has moved on")
        copyright = Path("/usr/share/doc") / name.split(":")[0] / "copyright"
        if not copyright.is_file():
            raise NoticeError(f"Debian package {name} has no copyright file at {copyright}")
        self.add_licence(component, f"{name.split(':')[0]}.copyright", copyright)
        line = f"binary package `{package}` {version}"
        if line not in component.extra:
            component.extra.append(line)
        return component

    def built(self, name, source_dir):
        source_dir = Path(source_dir)
        revision_file = source_dir / ".debian-version"
        patches = self.args.patches.get(name, [])
        if revision_file.is_file():
            revision = revision_file.read_text().strip()
            package = source_dir.name.rsplit("-", 1)[0] if source_dir.name[-1].isdigit() else source_dir.name
            source = (f"Debian's source package `{package}` at version `{revision}`, from "
                      f"Debian's archive (`apt-get source {package}={revision}`) or its "
                      f"snapshot archive once Debian 12 has moved on; compiled by this "
                      f"tool's build (see RELINKING.md)")
            version = revision
        else:
            version = self.args.upstream_versions.get(name)
            source = self.args.upstream_sources.get(name)
            if version is None:
                # A tree of the builder's own, such as a changed FFmpeg
                # (RELINKING.md): whoever built the bundle has its source.
                version = "changed by whoever built this bundle"
                source = "the source tree this bundle was built from, which its builder provides"
        if patches:
            source += (" with this tool's patches (" + ", ".join(f"`{p}`" for p in patches) +
                       "), which are part of its source")
        component = self.component(f"built-{slug(name)}", title=name, version=version, source=source)
        if (source_dir / "debian" / "copyright").is_file():
            self.add_licence(component, "debian-copyright", source_dir / "debian" / "copyright")
        for pattern in ("LICENSE*", "COPYING*", "LICENCE*"):
            for path in sorted(source_dir.glob(pattern)):
                if path.is_file():
                    self.add_licence(component, path.name, path)
        if not component.licence_files:
            raise NoticeError(f"{name}: no licence file in {source_dir}")
        return component

    def repository_file(self, path):
        folder = path.parent
        notice = folder / "NOTICE"
        if not notice.is_file():
            raise NoticeError(f"{path} is installed in the bundle, but {notice} is missing: "
                              f"write there where it comes from and its licence")
        relative = folder.relative_to(self.args.source_root)
        text = notice.read_text()
        first = text.strip().splitlines()[0].lstrip("# ").strip()
        component = self.component(
            f"model-{slug(str(relative))}", title=first, version=self.args.version,
            source=f"`{relative}/` of this tool's source repository, at the version above")
        self.add_licence(component, "NOTICE", notice)
        for extra in sorted((folder / "licenses").glob("*")) if (folder / "licenses").is_dir() else []:
            self.add_licence(component, extra.name, extra)
        # A NOTICE may name Debian packages whose terms it also carries.
        for package in re.findall(r"^Debian package: *(\S+)", text, re.M):
            if subprocess.run(["dpkg-query", "-W", package], capture_output=True).returncode == 0:
                owner = self.debian_package(package)
                line = f"also under the terms of `{owner.title}`, listed here too"
                if line not in component.extra:  # once per folder, not per file
                    component.extra.append(line)
        return component

    def add_licence(self, component, name, path):
        for existing_name, existing in component.licence_files:
            if existing_name == name or Path(existing).read_bytes() == Path(path).read_bytes():
                return
        component.licence_files.append((name, str(path)))

    def trace(self, inputs, shared, installed):
        own = [os.path.realpath(d) for d in self.args.own]
        built = []
        for name, source_dir, *files in self.args.built:
            for f in files:
                built.append((os.path.realpath(f), name, source_dir))
        unknown_debian = []

        for path, member in sorted(inputs, key=lambda i: (i[0], i[1] or "")):
            real = os.path.realpath(path)
            shown = os.path.basename(path) + (f"({member})" if member else "")
            match = next((b for b in built if b[0] == real), None)
            # By the object's name without its suffix (.o here, .obj for
            # Windows).
            stem = re.sub(r"\.(o|obj)$", "", member or os.path.basename(path))
            if match:
                self.add_row(f"linked\t{shown}", self.built(match[1], match[2]))
            elif any(real == d or real.startswith(d + os.sep) for d in own):
                self.add_row(f"linked\t{shown}", self.project())
            else:
                unknown_debian.append((f"linked\t{shown}", path))
                continue
            for data in self.args.derived.get(stem, []):
                unknown_debian.append((f"linked\t{shown} (made from {os.path.basename(data)})", data))

        source_root = os.path.realpath(self.args.source_root)
        for dest, source in sorted(installed.items()):
            real = os.path.realpath(source)
            if real.startswith(source_root + os.sep):
                self.add_row(f"installed\t{dest}", self.repository_file(Path(real)))
            else:
                unknown_debian.append((f"installed\t{dest}", source))

        owners = dpkg_owners([p for _, p in unknown_debian])
        replaceable = {os.path.realpath(f): (name, licence) for name, licence, f in self.args.replaceable}
        missing = []
        for row, path in unknown_debian:
            package = owners.get(path)
            if package is not None:
                self.add_row(row, self.debian_package(package))
            elif os.path.realpath(path) in replaceable:
                name, licence = replaceable[os.path.realpath(path)]
                component = self.component(
                    f"changed-{slug(name)}", title=name, version="changed by whoever built this bundle",
                    source="the source this bundle was built from, which its builder provides")
                self.add_licence(component, os.path.basename(licence), licence)
                self.add_row(row, component)
            else:
                missing.append(path)
        if missing:
            raise NoticeError(
                "no notice for what the bundle holds from: " + ", ".join(sorted(set(missing))) +
                " (neither the tool's own, nor a third-party build named in "
                "cmake/notices/notices.cmake, nor a file of an installed Debian package)")
        # libc.so and the like are the linker's scripts naming the real ones.
        self.system = {os.path.basename(s) for s in shared if not s.endswith(".so")}

    def add_row(self, row, component):
        component.files.add(row.split("\t", 1)[1])
        self.rows.append((row, component.key))

    def write(self, out):
        out = Path(out)
        partial = out.with_name(out.name + ".partial")
        shutil.rmtree(partial, ignore_errors=True)
        (partial / "licenses").mkdir(parents=True)
        shutil.copyfile(self.args.project_licence, partial / "LICENSE")

        common = set()
        order = sorted(self.components.values(), key=lambda c: (c.key != "vorn-speech", c.title.lower()))
        lines = [
            f"# Notices of vorn-speech {self.args.version} ({self.args.target})",
            "",
            "This bundle holds the tool (its own code is under the MIT licence, in",
            "`LICENSE`) and the third-party code and data below, each under its own",
            "terms. For each: its version, where its corresponding source is, what in",
            "the bundle comes from it, and its licence files (under `licenses/`).",
            "FFmpeg and libunistring are under the GNU LGPL and linked in statically:",
            "`RELINKING.md` says how to rebuild the tool with a changed copy of them.",
            "",
        ]
        for component in order:
            folder = partial / "licenses" / component.key
            folder.mkdir()
            licence_links = []
            for name, path in component.licence_files:
                shutil.copyfile(path, folder / name)
                licence_links.append(f"[`licenses/{component.key}/{name}`](licenses/{component.key}/{name})")
                common.update(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+[A-Za-z0-9+])",
                                         Path(path).read_text(errors="replace")))
            lines += [f"## {component.title}", "",
                      f"- Version: {component.version}",
                      f"- Source: {component.source}"]
            lines += [f"- Built from: {extra}" if extra.startswith("binary package") else f"- {extra}"
                      for extra in component.extra]
            lines.append("- In this bundle: " + ", ".join(f"`{f}`" for f in summarized(component.files)))
            lines.append("- Licence: " + ", ".join(licence_links))
            lines.append("")

        existing_common = sorted(c for c in common if Path("/usr/share/common-licenses", c).is_file())
        if existing_common:
            (partial / "licenses" / "common").mkdir()
            lines += ["## Licence texts the files above refer to", "",
                      "Debian's copyright files name these by their place on a Debian",
                      "system (`/usr/share/common-licenses/`); their texts are here:", ""]
            for name in existing_common:
                shutil.copyfile(Path("/usr/share/common-licenses", name), partial / "licenses" / "common" / name)
                lines.append(f"- [`licenses/common/{name}`](licenses/common/{name})")
            lines.append("")
        if self.system:
            lines += ["## From the system, not in this bundle", "",
                      "The tool loads these from the machine it runs on: " +
                      ", ".join(f"`{s}`" for s in sorted(self.system)) + ".", ""]
        (partial / "NOTICES.md").write_text("\n".join(lines))

        relinking = Path(self.args.relinking).read_text()
        for component in self.components.values():
            relinking = relinking.replace(f"@{component.title.split(' ')[0].upper()}_VERSION@",
                                          component.version)
        relinking = relinking.replace("@VERSION@", self.args.version)
        leftover = re.findall(r"@[A-Z_]+@", relinking)
        if leftover:
            raise NoticeError(f"{self.args.relinking}: nothing in this bundle fills {', '.join(leftover)}")
        (partial / "RELINKING.md").write_text(relinking)

        (partial / "components.tsv").write_text(
            "".join(f"{row}\t{key}\n" for row, key in sorted(self.rows)))
        shutil.rmtree(out, ignore_errors=True)
        partial.rename(out)


def key_value(text):
    key, sep, value = text.partition("=")
    if not sep:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got {text}")
    return key, value


def main():
    # @FILE reads further arguments from FILE, one per line: CMake writes
    # them there at configure time.
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0], fromfile_prefix_chars="@")
    parser.add_argument("--map", action="append", required=True)
    parser.add_argument("--link-dir", required=True, help="the folder the link ran in")
    parser.add_argument("--target", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--project-licence", required=True)
    parser.add_argument("--relinking", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--own", action="append", default=[])
    parser.add_argument("--built", nargs="+", action="append", default=[],
                        metavar="NAME SOURCE_DIR FILE")
    parser.add_argument("--upstream", nargs=3, action="append", default=[],
                        metavar=("NAME", "VERSION", "SOURCE"))
    parser.add_argument("--replaceable", nargs=3, action="append", default=[],
                        metavar=("NAME", "LICENCE", "FILE"))
    parser.add_argument("--patch", nargs=2, action="append", default=[], metavar=("NAME", "FILE"))
    parser.add_argument("--derived", type=key_value, action="append", default=[])
    parser.add_argument("--installed", type=key_value, action="append", default=[])
    args = parser.parse_args()
    args.upstream_versions = {n: v for n, v, _ in args.upstream}
    args.upstream_sources = {n: s for n, _, s in args.upstream}
    args.patches = {}
    for name, patch in args.patch:
        args.patches.setdefault(name, []).append(patch)
    derived = {}
    for member, data in args.derived:
        derived.setdefault(member, []).append(data)
    args.derived = derived

    try:
        notices = Notices(args)
        inputs, shared = set(), set()
        for map_path in args.map:
            more_inputs, more_shared = parse_link_map(map_path, args.link_dir)
            inputs |= more_inputs
            shared |= more_shared
        notices.trace(inputs, shared, dict(args.installed))
        notices.write(args.out)
    except (NoticeError, OSError, subprocess.CalledProcessError) as error:
        print(f"Error: the bundle's notices: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
