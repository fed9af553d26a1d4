#!/usr/bin/env bash
# A cross-built bundle behaves as the machine's own: the same documents,
# errors and statuses, run under its emulator (qemu for Linux on arm64,
# wine for Windows).
#
#   tests/whole_binary/cross_test.sh TARGET
#
# Needs dist/linux-x86_64/ and dist/TARGET/ (scripts/build-bundle.sh each).
# Runs both bundles on the same cases and compares what each writes on
# standard output, what it writes on standard error and its exit status,
# byte for byte:
#   - the shipped sample, the end-to-end speech fixtures and every audio
#     and hostile fixture (each format the bundle reads, and files it must
#     refuse) on the default engine;
#   - --help; no --input; a missing file; a folder; a file that is not
#     audio; a file and a missing file whose names hold non-ASCII letters;
#     a vocabulary file with such a name, and one missing, a folder and one
#     that is not UTF-8;
#     and all of it with both bundles installed in a folder whose name is
#     not ASCII either;
#   - a damaged acoustic model, on which the engine ends the process from
#     one of its threads;
#   - the whisper engine, with the synthetic-language test model installed
#     in a copy of each bundle, on its recording, without and with a
#     vocabulary. Its matrix products run on
#     each processor's own vector instructions, which may round differently,
#     so a differing document is reported with the largest difference in a
#     word's times, and counts as a failure only when the words differ. (A
#     model unsure of what it hears magnifies such differences: the
#     closed-vocabulary model, which hears 36 of its held-out recording's 74
#     words, writes other words on each processor; this one, sure of its
#     words, writes the same document on both.)
#   - for Windows, the whisper engine's GPU part under wine on a virtual
#     display, where Mesa's lavapipe is the one Vulkan device: refused by
#     default, left for the CPU when it has no room for the weights, and
#     with the test switch giving the CPU's words, each time within 20 ms.
# Every path is given absolute, so that the messages that name a file say
# the same on both (a relative path is echoed joined to the working
# folder, which wine names in Windows's form). A Windows bundle must
# also import no DLL but the system's own.
# Prints one line per case and exits 1 when a case differs.
set -euo pipefail
cd "$(dirname "$0")/../.."

target="${1:-}"
executable=vorn-speech
case "$target" in
  linux-arm64) emulator=(qemu-aarch64-static) ;;
  windows-x86_64) emulator=(wine) executable=vorn-speech.exe ;;
  *) echo "usage: $0 linux-arm64|windows-x86_64" >&2; exit 2 ;;
esac
for bundle in "linux-x86_64/bin/vorn-speech" "$target/bin/$executable"; do
  [[ -f dist/$bundle ]] || {
    echo "dist/${bundle%%/*}/ is missing: run scripts/build-bundle.sh ${bundle%%/*}" >&2
    exit 2
  }
done

work="$(mktemp -d)"
cleanup() {
  # wine's server outlives the programs it ran, holding the prefix.
  [[ "$target" != windows-* ]] || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0

# imports_only LABEL FILE ALLOWED: whether the Windows binary FILE imports
# only DLLs whose names (in lower case) match the extended regular
# expression ALLOWED, printed as the case LABEL.
imports_only() {
  local label=$1 file=$2 allowed=$3
  local imports foreign
  imports=$(x86_64-w64-mingw32-objdump -p "$file" |
    sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort)
  foreign=$(grep -vxE "$allowed" <<<"$imports" || true)
  if [[ -n "$foreign" ]]; then
    printf '%-44s DIFFERS (needs %s)\n' "$label" "$(echo $foreign)"
    failures=$((failures + 1))
  else
    printf '%-44s yes (%s)\n' "$label" "$(echo $imports)"
  fi
}

# same_words LABEL EXPECTED ACTUAL [LIMIT]: whether the two whisper
# documents hold the same words, with each start and end at most LIMIT
# seconds apart when a LIMIT is given, printed as the case LABEL with the
# largest gap.
same_words() {
  python3 - "$@" <<'PY'
import json, sys
label, expected, actual = sys.argv[1:4]
limit = float(sys.argv[4]) if len(sys.argv) > 4 else float("inf")
want, got = (json.load(open(path))["segments"] for path in (expected, actual))
words = [s["text"] for s in want] == [s["text"] for s in got]
gap = max((abs(a[k] - b[k]) for a, b in zip(want, got) for k in ("start", "end")), default=0.0)
print(f"{label:<44} {len(want)} words {'same' if words else 'DIFFER'}, "
      f"times up to {gap * 1000:.0f} ms apart")
sys.exit(0 if words and gap <= limit else 1)
PY
}

if [[ "$target" == windows-* ]]; then
  # A wine of our own, quiet, without the .NET and HTML engines it would
  # offer to install, reading the command line as UTF-8. Its first start
  # makes the prefix, and writes about it; that start is not a case.
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  wine "dist/$target/bin/$executable" --help >/dev/null 2>&1 || true
  imports_only "system DLLs only" "dist/$target/bin/$executable" \
    'kernel32\.dll|msvcrt\.dll|user32\.dll|advapi32\.dll|shell32\.dll|psapi\.dll|bcrypt\.dll|ole32\.dll|ws2_32\.dll'
fi

# Copies of both bundles, so that the whisper cases can add a model, in a
# folder whose name is not ASCII: the engines must open their models there.
installs="$work/Instalace – 朗読"
mkdir "$installs"
cp -r dist/linux-x86_64 "$installs/native"
cp -r "dist/$target" "$installs/cross"

# run BUNDLE NAME ARGS...: runs the tool of BUNDLE, keeping its standard
# output, standard error and status in $work/NAME.BUNDLE.{out,err,status}.
run() {
  local bundle=$1 name=$2
  shift 2
  local tool=("$installs/$bundle/bin/vorn-speech")
  [[ "$bundle" == cross ]] && tool=("${emulator[@]}" "$installs/$bundle/bin/$executable")
  local status=0
  "${tool[@]}" "$@" > "$work/$name.$bundle.out" 2> "$work/$name.$bundle.err" || status=$?
  echo "$status" > "$work/$name.$bundle.status"
}

# compare NAME ARGS...: runs both and compares everything they wrote.
compare() {
  local name=$1
  shift
  run native "$name" "$@"
  run cross "$name" "$@"
  local part
  for part in out err status; do
    if ! cmp -s "$work/$name.native.$part" "$work/$name.cross.$part"; then
      printf '%-44s DIFFERS (%s)\n' "$name" "$part"
      failures=$((failures + 1))
      return
    fi
  done
  printf '%-44s same (status %s)\n' "$name" "$(cat "$work/$name.native.status")"
}

compare sample --input "$PWD/samples/sense-and-sensibility.flac" --locale en-US
for file in tests/fixtures/audio/* tests/fixtures/hostile/*; do
  [[ "$file" == *.md ]] && continue
  name="${file#tests/fixtures/}"
  compare "${name//\//-}" --input "$PWD/$file" --locale en-US
done

compare help --help
compare no-input --locale en-US
compare missing-file --input "$work/no-such-file.flac"
mkdir "$work/a-folder.flac"
compare folder --input "$work/a-folder.flac"
# The middle of the sample: no header, frames cut anywhere.
dd if=samples/sense-and-sensibility.flac of="$work/damaged.flac" bs=1024 skip=2 count=4 status=none
compare damaged --input "$work/damaged.flac"
cp samples/sense-and-sensibility.flac "$work/Žluťoučký kůň – 朗読.flac"
compare non-ascii-name --input "$work/Žluťoučký kůň – 朗読.flac" --locale en-US
compare non-ascii-missing --input "$work/Ærø – 録音.flac"
# Vocabulary files: one the run takes, and the faults it refuses.
printf 'Siobhan\r\n  New Holland \nKyiv\n' > "$work/Jména – 名前.txt"
printf 'Kyiv\ncaf\xe9\n' > "$work/latin-1.txt"
compare vocabulary --input "$PWD/samples/sense-and-sensibility.flac" --vocabulary "$work/Jména – 名前.txt"
compare vocabulary-missing --input "$PWD/samples/sense-and-sensibility.flac" --vocabulary "$work/no-such-names.txt"
compare vocabulary-folder --input "$PWD/samples/sense-and-sensibility.flac" --vocabulary "$work/a-folder.flac"
compare vocabulary-not-utf-8 --input "$PWD/samples/sense-and-sensibility.flac" --vocabulary "$work/latin-1.txt"

# Whisper: the same words, and how far apart the times are.
model=tests/fixtures/whisper/synthetic-language
cp "$model/ggml-synthetic-language.bin" "$installs/native/share/vorn-speech/models/"
cp "$model/ggml-synthetic-language.bin" "$installs/cross/share/vorn-speech/models/"
# With a vocabulary too: whisper's tokenizer makes its prompt on each. That
# case reads the recording's first 9 seconds (recording-start.flac, cut
# with sox at a pause): under qemu, whisper takes some 70 seconds for each
# of the whole recording's two windows, and the prompt is the same in every
# window.
for name in whisper whisper-vocabulary; do
  options=()
  input="$PWD/$model/recording.flac"
  if [[ "$name" == whisper-vocabulary ]]; then
    options=(--vocabulary "$work/Jména – 名前.txt")
    input="$PWD/$model/recording-start.flac"
  fi
  run native "$name" --input "$input" --locale en-US "${options[@]}"
  run cross "$name" --input "$input" --locale en-US "${options[@]}"
  if cmp -s "$work/$name.native.out" "$work/$name.cross.out" &&
     cmp -s "$work/$name.native.status" "$work/$name.cross.status"; then
    printf '%-44s same (status %s)\n' "$name" "$(cat "$work/$name.native.status")"
  elif ! same_words "$name" "$work/$name.native.out" "$work/$name.cross.out"; then
    failures=$((failures + 1))
  fi
done

# The whisper engine's GPU part in the Windows bundle. wine passes Vulkan
# through to the machine's driver, by way of its X11 driver: hence a
# virtual display. The device here is Mesa's lavapipe, which runs on the
# processor, so the part must refuse it unless the test switch is set. Each
# run gets a Mesa shader cache of its own, which shows whether lavapipe
# compiled anything, that is, whether the run used it.
if [[ "$target" == windows-* && -f "$installs/cross/bin/vorn-speech-vulkan.dll" ]]; then
  imports_only "GPU part: Vulkan and system DLLs only" "$installs/cross/bin/vorn-speech-vulkan.dll" \
    'vulkan-1\.dll|kernel32\.dll|msvcrt\.dll|advapi32\.dll'

  # on_display NAME [VARIABLE=VALUE...]: the cross bundle's whisper run,
  # on a virtual display, with the given environment. wine's server, and
  # the desktop process it starts, keep the display of the run that started
  # them, so each run starts a server of its own.
  on_display() {
    local name=$1
    shift
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    local status=0
    env MESA_SHADER_CACHE_DIR="$work/$name.mesa" "$@" xvfb-run -a "${emulator[@]}" \
      "$installs/cross/bin/$executable" --input "$PWD/$model/recording.flac" --locale en-US \
      > "$work/$name.out" 2> "$work/$name.err" || status=$?
    echo "$status" > "$work/$name.status"
  }
  # compiled NAME: whether lavapipe compiled any shader in that run.
  compiled() { [[ -n "$(find "$work/$1.mesa" -type f 2>/dev/null)" ]]; }
  # same_as_cpu NAME: whether the run wrote the CPU run's document, its
  # status and nothing on standard error. xvfb-run writes its own line
  # there when the display's last client goes; that line is not the tool's.
  same_as_cpu() {
    cmp -s "$work/$1.out" "$work/whisper.cross.out" &&
      cmp -s "$work/$1.status" "$work/whisper.cross.status" &&
      ! grep -qv '^X connection to .* broken' "$work/$1.err"
  }

  # By default lavapipe is refused: the CPU's document, and no shader.
  on_display gpu-refused
  if same_as_cpu gpu-refused && ! compiled gpu-refused; then
    printf '%-44s same, on the CPU\n' "whisper: processor's device refused"
  else
    printf '%-44s DIFFERS\n' "whisper: processor's device refused"
    failures=$((failures + 1))
  fi

  # A device without room for the weights: the CPU's document.
  on_display gpu-no-room VORN_WHISPER_TEST_CPU_VULKAN=1 GGML_VK_FORCE_MAX_BUFFER_SIZE=1000000
  if same_as_cpu gpu-no-room; then
    printf '%-44s same, on the CPU\n' "whisper: device without room"
  else
    printf '%-44s DIFFERS\n' "whisper: device without room"
    failures=$((failures + 1))
  fi

  # On lavapipe: the CPU's words, each start and end within 20 ms. Under
  # wine, Mesa 22.3's lavapipe called address 0 from one of its threads
  # while ggml made its pipelines, and the process died (SIGSEGV), every
  # time; with glibc's libmvec loaded first it ran every time. Why is not
  # known; a GPU's driver compiles for the GPU, not through the host's
  # LLVM, and lavapipe is never chosen by default.
  on_display gpu-lavapipe VORN_WHISPER_TEST_CPU_VULKAN=1 LD_PRELOAD=libmvec.so.1
  if ! compiled gpu-lavapipe; then
    printf '%-44s DIFFERS (lavapipe compiled nothing: status %s)\n' "whisper: on lavapipe" \
      "$(cat "$work/gpu-lavapipe.status")"
    failures=$((failures + 1))
  elif ! { cmp -s "$work/gpu-lavapipe.status" "$work/whisper.cross.status" &&
           ! grep -qv '^X connection to .* broken' "$work/gpu-lavapipe.err" &&
           same_words "whisper: on lavapipe" "$work/whisper.cross.out" "$work/gpu-lavapipe.out" 0.0201; }; then
    printf '%-44s DIFFERS (status %s)\n' "whisper: on lavapipe" "$(cat "$work/gpu-lavapipe.status")"
    failures=$((failures + 1))
  fi
fi

# Last, as it damages both installs (and on the default engine again,
# without the whisper model): the engine ends the process from a decoder
# thread when its acoustic model is not one, which the exit guard
# turns into the tool's one error line and status 1.
for bundle in native cross; do
  rm "$installs/$bundle/share/vorn-speech/models/ggml-synthetic-language.bin"
  head -c 2000 /dev/zero > "$installs/$bundle/share/vorn-speech/models/en-us/en-us/mdef"
done
compare engine-stops --input "$PWD/samples/sense-and-sensibility.flac" --locale en-US

if [[ $failures -gt 0 ]]; then
  echo "$failures case(s) differ"
  exit 1
fi
echo "all cases the same"
