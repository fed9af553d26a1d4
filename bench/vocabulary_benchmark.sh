#!/usr/bin/env bash
# What a vocabulary file does for the default engine on real speech.
#
# Usage: bench/vocabulary_benchmark.sh [path/to/vorn-speech] [tune|check|all]
#   (defaults: build/vorn-speech, all)
#
# Named set: bench/vocabulary_prompts.tsv, the phone prompts of Debian's
# asterisk-core-sounds-en-g722 (one real professional voice, wideband
# G.722) whose words include words the engine's language model lacks: names
# (Digium, Bluetooth, Zulu), acronyms (PBX, DAHDI) and rare common words
# (unmute, rerecord, filename). bench/vocabulary.txt lists each of those
# words once, written as a document should write it. Each prompt is
# transcribed by itself, without and with that vocabulary; the prompts'
# "tune" half chose the engine's weight for the words, the "check" half is
# never looked at while tuning.
#
# Control sets: the prompts of the same half of bench/telephone_prompts.tsv
# that hold none of the listed words, without a vocabulary and with
# bench/unrelated_names.txt, 50 names and drug names none of which the
# recordings say and none of which the language model has: every one is
# added, so any of them written is a false insertion; and with
# bench/unrelated_phrases.txt, 20 place names of words the model knows,
# which the recordings do not say either. With the check half,
# the same for a second voice: the five LibriVox clips of
# pocketsphinx-testdata, one reader of Sense and Sensibility.
#
# Prints, for each part:
#   listed   the listed words the references hold, and how many of them
#            the transcript has (case-insensitive, counted as a bag: a word
#            spoken twice must be written twice)
#   WER      plain word error rate (bench/wer.py) without and with
# and for the control set its WER without and with the unrelated names, and
# how many of those names were written.
#
# The goals: on the check half, at least 60% of the listed words right, the
# WER lower with the vocabulary; on the control set, the WER at most 0.5
# points higher with the unrelated names.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench_name=vocabulary_benchmark
. "$here/lib.sh"
binary="${1:-build/vorn-speech}"
parts="${2:-all}"
[ -x "$binary" ] || fail "no tool at $binary (build it first)"
sounds=/usr/share/asterisk/sounds/en
[ -d "$sounds" ] || fail "asterisk-core-sounds-en-g722 is not installed: run scripts/setup.sh --bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The plain words of the tool's document for one recording.
words_of() {
  local input=$1
  shift
  "$binary" --input "$input" --locale en-US "$@" |
    python3 -c 'import json, sys; print(" ".join(s["text"] for s in json.load(sys.stdin)["segments"]))'
}

# decode SET_FILE OUT [OPTIONS...]: one "words (prompt)" line per prompt of
# SET_FILE ("prompt<TAB>words" lines), in its order; as many prompts at once
# as there are cores (each is one short utterance, decoded on one thread).
decode() {
  local set=$1 out=$2
  shift 2
  rm -rf "$out.d"
  mkdir "$out.d"
  export -f words_of
  export binary
  cut -f1 "$set" | awk '{ printf "%d\t%s\n", NR, $0 }' |
    xargs -P "$(nproc)" -d '\n' -I{} bash -c '
      n=${1%%$'"'"'\t'"'"'*} name=${1#*$'"'"'\t'"'"'}
      printf "%s (%s)\n" "$(words_of "$2/$name.g722" "${@:4}")" "$name" >"$3/$n"' \
      _ {} "$sounds" "$out.d" "$@"
  : >"$out"
  for ((i = 1; i <= $(wc -l <"$set"); i++)); do cat "$out.d/$i" >>"$out"; done
}

# references SET_FILE: the Sphinx-style reference lines.
references() { awk -F'\t' '{ printf "%s (%s)\n", $2, $1 }' "$1"; }

wer_of() { python3 "$here/wer.py" "$1" "$2" | awk '$1 == "TOTAL" { print $4 }'; }

# listed REFERENCE HYPOTHESES WORDS: "right of total" listed words.
listed() {
  python3 - "$@" <<'EOF'
import collections, re, sys
def lines(path):
    out = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"(.*)\(([^()]*)\)\s*$", line)
        if m:
            out[m.group(2)] = [w.strip(".,?!").lower() for w in m.group(1).split()]
    return out
refs, hyps = lines(sys.argv[1]), lines(sys.argv[2])
listed = {l.strip().lower() for l in open(sys.argv[3], encoding="utf-8") if l.strip()}
right = total = 0
for key, words in refs.items():
    wanted = collections.Counter(w for w in words if w in listed)
    have = collections.Counter(w for w in hyps.get(key, []) if w in listed)
    total += sum(wanted.values())
    right += sum(min(n, have[w]) for w, n in wanted.items())
print(f"{right} of {total} ({100.0 * right / max(total, 1):.1f}%)")
EOF
}

for part in tune check; do
  [ "$parts" = all ] || [ "$parts" = "$part" ] || continue
  awk -F'\t' -v part="$part" '!/^#/ && $1 == part { print $2 "\t" $3 }' \
    "$here/vocabulary_prompts.tsv" >"$work/$part.tsv"
  references "$work/$part.tsv" >"$work/$part.ref"
  decode "$work/$part.tsv" "$work/$part.without"
  decode "$work/$part.tsv" "$work/$part.with" --vocabulary "$here/vocabulary.txt"
  echo "named set, $part half ($(wc -l <"$work/$part.tsv") prompts):"
  echo "  listed words right: without $(listed "$work/$part.ref" "$work/$part.without" "$here/vocabulary.txt")," \
    "with $(listed "$work/$part.ref" "$work/$part.with" "$here/vocabulary.txt")"
  echo "  WER: without $(wer_of "$work/$part.ref" "$work/$part.without"), with $(wer_of "$work/$part.ref" "$work/$part.with")"

  # The same half of the telephone prompts, less any holding a listed word.
  python3 - "$here/telephone_prompts.tsv" "$here/vocabulary.txt" "$part" >"$work/control.tsv" <<'EOF'
import sys
listed = {l.strip().lower() for l in open(sys.argv[2], encoding="utf-8") if l.strip()}
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("#"):
        continue
    part, name, words = line.rstrip("\n").split("\t")
    if part == sys.argv[3] and not listed & set(words.split()):
        print(f"{name}\t{words}")
EOF
  references "$work/control.tsv" >"$work/control.ref"
  decode "$work/control.tsv" "$work/control.without"
  decode "$work/control.tsv" "$work/control.with" --vocabulary "$here/unrelated_names.txt"
  decode "$work/control.tsv" "$work/control.phrases" --vocabulary "$here/unrelated_phrases.txt"
  inserted=$(listed "$work/control.with" "$work/control.with" "$here/unrelated_names.txt" | cut -d' ' -f1)
  echo "control set, $part half ($(wc -l <"$work/control.tsv") prompts of bench/telephone_prompts.tsv):"
  echo "  WER: without $(wer_of "$work/control.ref" "$work/control.without")," \
    "with 50 unrelated names $(wer_of "$work/control.ref" "$work/control.with")," \
    "with 20 unrelated phrases $(wer_of "$work/control.ref" "$work/control.phrases")"
  echo "  unrelated names written: $inserted"
done

# A second voice for the control: pocketsphinx-testdata's five LibriVox
# clips (one reader of Sense and Sensibility, none of the listed words),
# never used to tune; run with the check half.
if [ "$parts" != tune ]; then
  clips=/usr/share/pocketsphinx/test/data/librivox
  [ -d "$clips" ] || fail "pocketsphinx-testdata is not installed: run scripts/setup.sh"
  sed -e 's/<s> //' -e 's/ <\/s>//' "$clips/transcription" >"$work/reader.ref"
  : >"$work/reader.without"
  : >"$work/reader.with"
  : >"$work/reader.phrases"
  while read -r clip; do
    echo "$(words_of "$clips/$clip.wav") ($clip)" >>"$work/reader.without"
    echo "$(words_of "$clips/$clip.wav" --vocabulary "$here/unrelated_names.txt") ($clip)" >>"$work/reader.with"
    echo "$(words_of "$clips/$clip.wav" --vocabulary "$here/unrelated_phrases.txt") ($clip)" >>"$work/reader.phrases"
  done <"$clips/fileids"
  inserted=$(listed "$work/reader.with" "$work/reader.with" "$here/unrelated_names.txt" | cut -d' ' -f1)
  echo "control set, a second voice ($(wc -l <"$clips/fileids") LibriVox clips of pocketsphinx-testdata):"
  echo "  WER: without $(wer_of "$work/reader.ref" "$work/reader.without")," \
    "with 50 unrelated names $(wer_of "$work/reader.ref" "$work/reader.with")," \
    "with 20 unrelated phrases $(wer_of "$work/reader.ref" "$work/reader.phrases")"
  echo "  unrelated names written: $inserted"
fi
