#!/usr/bin/env bash
# Builds the libraries the tool links that Debian ships for Linux only (the
# speech engine's pocketsphinx and sphinxbase, re2, libunistring) for 64-bit
# Windows with the MinGW-w64 cross compiler, static, into an entry of the
# cache of third-party builds (cmake/third_party_cache.cmake says where and
# why), and links .deps/libraries-windows-x86_64 (include/ and lib/) to it,
# where cmake/toolchains/windows-x86_64.cmake finds them. Safe to run again:
# quick once the entry is there.
#
# Each is compiled from Debian's own source package, the version (and the
# patches) of the Linux builds' libraries, so that every target runs the
# same code. With --fetch, it only fetches the sources. Needs the MinGW
# compiler, bison, autotools and unicode-data (scripts/setup.sh --target
# windows-x86_64 installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

host=x86_64-w64-mingw32
link=.deps/libraries-windows-x86_64

# Each at exactly the revision of the installed Linux package built from it
# (versions in cmake/versions.txt).
# They stay as fetched: each build compiles in a copy of its own (below).
# Sources that an older version of this script compiled in place hold its
# objects, which make would reuse whatever the options now are: they are
# fetched afresh.
sources=.deps/windows-sources
packages=(sphinxbase pocketsphinx re2 libunistring)
for package in "${packages[@]}"; do
  if [ -e "$sources/$package/config.status" ] || [ -e "$sources/$package/build-windows-x86_64" ]; then
    rm -rf "${sources:?}/$package"
  fi
done
scripts/fetch-debian-source.sh --as-installed libsphinxbase-dev sphinxbase "$sources/sphinxbase"
scripts/fetch-debian-source.sh --as-installed libpocketsphinx-dev pocketsphinx "$sources/pocketsphinx"
scripts/fetch-debian-source.sh --as-installed libre2-dev re2 "$sources/re2"
scripts/fetch-debian-source.sh --as-installed libunistring-dev libunistring "$sources/libunistring"
# --fetch: the sources only (scripts/check-reproducible.sh fetches them
# before it builds under a changed clock, which Debian's unpacking refuses).
[ "${1:-}" != --fetch ] || exit 0

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib

# The entry's name ends in a digest of everything that goes into it: the
# sources (their fetch digests), this script, the compilers and the tools
# that regenerate the build systems and re2's tables.
cache=${VORN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorn-speech/deps}
inputs=$(
  for package in "${packages[@]}"; do
    echo "source $package $(cat "$sources/$package/.complete")"
  done
  echo "file $(sha256sum scripts/windows-libraries.sh)"
  for tool in "$CC" "$CXX" autoconf automake libtoolize cmake perl python3; do
    echo "tool $("$tool" --version 2>&1 | grep -m1 .)"
  done
  echo "unicode-data $(dpkg-query -W -f='${Version}' unicode-data)"
)
entry=$cache/windows-libraries-x86_64-$(sha256sum <<<"$inputs" | cut -c1-20)
mkdir -p .deps
if [ -f "$entry/.complete" ]; then
  ln -sfn "$entry" "$link"
  exit 0
fi
# Each library is configured for /usr and installed into a scratch folder
# beside the entry (make's DESTDIR), whose usr/ becomes the entry. A
# configured prefix is written into the code (pocketsphinx's default model
# folder), so it must name no folder of this machine; and the compilers name
# each source within the checkout, never by the checkout's own path, as
# cmake/build_paths.cmake does for the rest of the build.
staging=$entry.partial-$$
prefix=$staging/usr
export CPPFLAGS="-ffile-prefix-map=$PWD/="
# Only the target's own pkg-config files, never the build machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {
  echo "  $1"
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "building the Windows libraries failed at: $*" >&2
    exit 1
  fi
}
rm -rf "$staging"
echo "Building the Windows libraries (kept for later builds in $entry)"

# Each is built in a fresh copy of its source, inside the checkout (whose
# path the compilers map away): nothing an earlier build compiled is reused.
# Debian regenerates the autotools build systems from configure.ac (its
# patches touch it), and so do we.
build_root=.deps/windows-build
rm -rf "$build_root"
mkdir -p "$build_root"
for package in "${packages[@]}"; do
  cp -a "$sources/$package" "$build_root/$package"
done
(
  cd "$build_root/sphinxbase"
  step "sphinxbase: build system" autoreconf -fi
  # Python is for the bindings only; LAPACK for matrix routines nothing in
  # the engine calls.
  step "sphinxbase: configure" ./configure --host=$host --prefix=/usr \
    --enable-static --disable-shared --without-python --without-lapack
  # The library and its headers only: the command-line programs are not
  # part of the tool.
  step "sphinxbase: compile" make -j"$jobs" -C src/libsphinxbase
  step "sphinxbase: install" make -C src/libsphinxbase install DESTDIR="$staging"
  step "sphinxbase: headers" make -C include install DESTDIR="$staging"
)
(
  cd "$build_root/pocketsphinx"
  step "pocketsphinx: build system" autoreconf -fi
  step "pocketsphinx: configure" ./configure --host=$host --prefix=/usr \
    --enable-static --disable-shared --without-python \
    --with-sphinxbase="$PWD/../sphinxbase"
  step "pocketsphinx: compile" make -j"$jobs" -C src/libpocketsphinx
  step "pocketsphinx: install" make -C src/libpocketsphinx install DESTDIR="$staging"
  step "pocketsphinx: headers" make -C include install DESTDIR="$staging"
)
(
  cd "$build_root/libunistring"
  step "libunistring: configure" ./configure --host=$host --prefix=/usr \
    --enable-static --disable-shared
  step "libunistring: compile" make -j"$jobs"
  step "libunistring: install" make install DESTDIR="$staging"
)
(
  cd "$build_root/re2"
  # Debian's source leaves out re2's generated Unicode and Perl tables, and
  # its build makes them again from the unicode-data package; so do we.
  step "re2: tables" sh -c 'perl re2/make_perl_groups.pl > re2/perl_groups.cc &&
    python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc &&
    python3 re2/make_unicode_groups.py > re2/unicode_groups.cc'
  step "re2: configure" cmake -S . -B build-windows-x86_64 \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX \
    -DCMAKE_BUILD_TYPE=Release -DRE2_BUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS"
  step "re2: compile" cmake --build build-windows-x86_64 -j"$jobs"
  step "re2: install" env DESTDIR="$staging" cmake --install build-windows-x86_64
)
# Whole: it becomes the entry by a rename, so no build sees half of it.
echo "$inputs" > "$prefix/inputs.txt"
touch "$prefix/.complete"
if [ ! -f "$entry/.complete" ]; then  # else another build made it meanwhile
  rm -rf "$entry"
  mv -T "$prefix" "$entry"
fi
rm -rf "$staging" "$build_root"
ln -sfn "$entry" "$link"
