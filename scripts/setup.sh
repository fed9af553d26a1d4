#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (the README's
# two commands, scripts/run-sample.sh and scripts/test.sh) and fetches the
# third-party sources the build compiles. It says on the terminal each thing
# it changes on the machine, one line per action, and does nothing, printing
# nothing, when all is in place.
#
# Usage: scripts/setup.sh [--bench] [--training] [--reproducible]
#                         [--cluster] [--target TARGET] [--check]
#   --bench: also what the benchmarks (bench/) and the test models'
#   recipes (tests/model_recipes/) run: the engine's own command-line
#   tools, the synthetic voices, the phone prompts, sox and ffmpeg, numpy,
#   time and bc.
#   --training: also what the recipes train and estimate with:
#   Debian's PyTorch (the test whisper models), the prose and estimator of
#   the punctuation model, and the acoustic model trainer of the telephone
#   adaptation.
#   --reproducible: also what scripts/check-reproducible.sh varies the
#   second build with and explains a difference with: faketime and
#   diffoscope.
#   --cluster: also the one-node Slurm that bench/slurm_scale_out.sh
#   starts: slurmctld, slurmd and munge.
#   --target TARGET: also what cross-building the bundle for TARGET and
#   running it under emulation need (scripts/build-bundle.sh):
#   linux-arm64 is Debian's arm64 cross compiler, the arm64 builds of the
#   libraries the tool links (installed beside the machine's own, which
#   adds arm64 to dpkg's architectures) and qemu's user-mode emulator;
#   windows-x86_64 is the MinGW-w64 cross compiler, what building the
#   engine's libraries from Debian's sources needs
#   (scripts/windows-libraries.sh, which this then runs) and wine.
#   --check: change nothing; when a package the other options name is
#   missing, print one line naming the missing ones and the options that
#   install them, and exit 1 (scripts/lib/require.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bench=no training=no reproducible=no cluster=no check=no target=
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench=yes ;;
    --training) training=yes ;;
    --reproducible) reproducible=yes ;;
    --cluster) cluster=yes ;;
    --check) check=yes ;;
    --target) target="${2:?--target needs a target}"; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

packages=(
  build-essential cmake pkg-config
  # keeps our own compilations for the next build folder or clone (CMakeLists.txt)
  ccache
  # applies our patches to the pinned whisper.cpp (patches/whisper.cpp/)
  patch
  libgtest-dev libgmock-dev
  # the speech engine and its US-English model, and the LibriVox clips the
  # tests transcribe
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx-testdata
  # the word list that says which words are written with a capital, and
  # the interpreter that tabulates it at build time
  wamerican python3
  # audio decoding: the shared libraries for the Debug and sanitizer
  # builds; the assembler for the static audio-only FFmpeg that the Release
  # build compiles from Debian's source (scripts/fetch-ffmpeg.sh)
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev nasm
  # regular expressions for the time-span parser
  libre2-dev
  # Unicode grapheme clusters, so that whisper's words are never cut inside
  # a character and its marks
  libunistring-dev
  # fuzzing and sanitizer runtimes (scripts/fuzz.sh), and the JSON reader
  # the document fuzzer checks its output with
  clang libclang-rt-dev nlohmann-json3-dev
  # unpacks Debian's sources (scripts/fetch-debian-source.sh), and makes
  # and signs the apt repository its test serves them from
  dpkg-dev gpg
  # the whisper engine's GPU part (cmake/whisper_vulkan.cmake): the Vulkan
  # headers and loader, the shader compiler and SPIR-V headers; and Mesa's
  # lavapipe, a Vulkan device on the CPU that the tests run it on
  libvulkan-dev glslc spirv-headers mesa-vulkan-drivers
  # the batch example's scale-out test: GNU parallel hands slices to two
  # "hosts" over SSH, served by an sshd of the test's own on the loopback
  # address; and a Python 3.9 (PyPy's) to run the example on the oldest
  # Python it supports
  parallel openssh-client openssh-server pypy3
)
if [ "$bench" = yes ]; then
  packages+=(
    # the reference engine CLI (bench/benchmark.sh, bench/scale_benchmark.sh)
    pocketsphinx
    # timings and their arithmetic; whisper.cpp's decoder passes counted at
    # its functions, and threads started (bench/trained_whisper_speed.sh)
    time bc gdb strace
    # telephone copies and synthetic voices for the benchmarks and for
    # the telephone adaptation (models/telephone/)
    ffmpeg sox libsox-fmt-all flite festival festvox-kdlpc16k festvox-kallpc16k
    festvox-us-slt-hts espeak-ng
    # one real voice's phone prompts, as 8 kHz masters and as wideband G.722
    # copies of the same takes: the telephone benchmark's real-speech set
    asterisk-core-sounds-en-wav asterisk-core-sounds-en-g722
    # the words of those prompts, the written benchmark's references
    asterisk-core-sounds-en
    # the whisper benchmarks' checking sets
    python3-numpy
  )
fi
if [ "$training" = yes ]; then
  # torch's matrix products run several times faster on OpenBLAS's threaded
  # build than on the reference library it otherwise gets
  packages+=(python3-torch python3-numpy libopenblas0-pthread)
  # the punctuation model's prose and estimator (models/punctuation/)
  packages+=(debian-handbook fortunes irstlm)
  # the model-training tools that estimate the telephone adaptation
  # (models/telephone/), and the language model writer of the punctuation
  # model
  packages+=(sphinxtrain sphinxbase-utils)
fi

if [ "$cluster" = yes ]; then
  # the controller, the node's daemon and the credentials they share
  packages+=(slurm-wlm munge)
fi

if [ "$reproducible" = yes ]; then
  # a clock months ahead for the second build; what differs, file by file
  packages+=(faketime diffoscope-minimal)
fi

# The -dev packages of the libraries whose Debian source is also compiled
# here (FFmpeg for the static Release build, the engine's libraries for
# Windows, scripts/fetch-debian-source.sh), each build of which must be the
# same revision as that source.
same_as_source=(libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libpocketsphinx-dev libsphinxbase-dev libre2-dev libunistring-dev)

case "$target" in
  ""|linux-x86_64) ;;
  linux-arm64)
    packages+=(crossbuild-essential-arm64 qemu-user-static
      libpocketsphinx-dev:arm64 libsphinxbase-dev:arm64 libre2-dev:arm64 libunistring-dev:arm64)
    ;;
  windows-x86_64)
    packages+=(g++-mingw-w64-x86-64-posix wine wine64
      bison autoconf automake libtool unicode-data perl
      # a display for wine, whose Vulkan goes through its X11 driver: the
      # cross test runs the GPU part on lavapipe that way
      xvfb)
    ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac

# npm only fetches the pinned whisper.cpp source (scripts/fetch-whisper.sh).
# That pin needs no care like Debian's revisions below: the registry never
# serves other bytes under a published version (it refuses to publish a
# version again), and the fetch checks the integrity hash it published.
command -v npm >/dev/null || packages+=(npm)

# What dpkg has installed, as "name:arch" (one query: setup runs before
# every build, and one query per package takes seconds on a busy machine).
declare -A installed=()
native=$(dpkg --print-architecture)
while read -r status name; do
  [ "$status" = ii ] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n')
missing=()
for p in "${packages[@]}"; do
  case "$p" in
    *:*) [ -n "${installed[$p]:-}" ] || missing+=("$p") ;;
    *) [ -n "${installed[$p:$native]:-}${installed[$p:all]:-}" ] || missing+=("$p") ;;
  esac
done

if [ "$check" = yes ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    flags=
    [ "$bench" = no ] || flags+=" --bench"
    [ "$training" = no ] || flags+=" --training"
    [ "$reproducible" = no ] || flags+=" --reproducible"
    [ "$cluster" = no ] || flags+=" --cluster"
    [ -z "$target" ] || flags+=" --target $target"
    echo "needs the Debian packages ${missing[*]}: run scripts/setup.sh$flags" >&2
    exit 1
  fi
  exit 0
fi

# The installed builds (of every architecture) of the packages above that
# are not at apt's candidate, as the lists now stand.
behind() {
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' "${same_as_source[@]}" 2>/dev/null |
    awk '$1 == "ii" { print $2 }')
  [ -n "$installed" ] || return 0
  # shellcheck disable=SC2086
  apt-cache policy $installed | awk '
    /^[^ ]/ { name = $1; sub(/:$/, "", name) }
    $1 == "Installed:" { have = $2 }
    $1 == "Candidate:" { if ($2 != have && $2 != "(none)") print name }'
}

# The candidates change only when apt's lists do, and the installed
# versions only when dpkg's status does: while neither has changed since
# the last look, which this stamp records, there is nothing to upgrade and
# no need to ask apt (seconds, as the machine's apt keeps no cache).
stamp=.deps/.apt-state-seen
apt_state=$(stat -c %Y /var/lib/apt/lists /var/lib/dpkg/status 2>/dev/null | tr '\n' ' ' || true)
stale=()
if [ -z "$apt_state" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$apt_state" ]; then
  mapfile -t stale < <(behind)
fi
if [ ${#missing[@]} -gt 0 ] || [ ${#stale[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  # A package of another architecture ("libre2-dev:arm64") needs that
  # architecture known to dpkg before apt-get update reads its lists.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\(.*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding the $arch architecture to dpkg's"
      $sudo dpkg --add-architecture "$arch"
    fi
  done
  echo "Refreshing apt's package lists"
  $sudo apt-get update -qq
  mapfile -t stale < <(behind)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${#missing[@]} packages: ${missing[*]}"
  fi
  if [ ${#stale[@]} -gt 0 ]; then
    # Debian updated them: the sources fetched below follow.
    echo "Upgrading ${#stale[@]} packages to the revision Debian now serves: ${stale[*]}"
  fi
  if [ $((${#missing[@]} + ${#stale[@]})) -gt 0 ]; then
    # What apt also changes to satisfy them, such as an installed library
    # moved to the revision that a new package of another architecture
    # needs: said before it is done, as everything else here.
    mapfile -t pulled < <(
      apt-get install -s --no-install-recommends "${missing[@]}" "${stale[@]}" 2>/dev/null |
        awk -v named="$(printf '%s\n' "${stale[@]}" | sed 's/:.*//')" '
          BEGIN { split(named, list, "\n"); for (i in list) skip[list[i]] = 1 }
          $1 == "Inst" && $3 ~ /^\[/ { name = $2; sub(/:.*/, "", name); if (!(name in skip)) print $2 }')
    if [ ${#pulled[@]} -gt 0 ]; then
      echo "Upgrading ${#pulled[@]} installed packages they need: ${pulled[*]}"
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" "${stale[@]}" >/dev/null
  fi
  apt_state=$(stat -c %Y /var/lib/apt/lists /var/lib/dpkg/status 2>/dev/null | tr '\n' ' ' || true)
fi
mkdir -p .deps
printf '%s\n' "$apt_state" >"$stamp"

scripts/fetch-whisper.sh
scripts/fetch-ffmpeg.sh
scripts/fetch-flite.sh
[ "$target" != windows-x86_64 ] || scripts/windows-libraries.sh
