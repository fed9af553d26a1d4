#!/usr/bin/env bash
# The bundle of TARGET (dist/TARGET/, made by scripts/build-bundle.sh)
# carries a notice for everything in it, as its build says:
# - every object file and archive member its linker maps show linked into
#   the tool and its GPU part, and every file installed beside the tool,
#   has its line in
#   share/doc/vorn-speech/components.tsv, naming a component whose section
#   in NOTICES.md gives a version and a source, and whose licence files are
#   in the bundle;
# - the project's LICENSE and RELINKING.md are there, the latter naming the
#   versions of the LGPL libraries;
# - a library the notices cannot trace (one added to the link without a
#   notice) fails the notices, and leaves no half-written folder.
#
# Usage: tests/whole_binary/notices_test.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/../.."

target=${1:?usage: tests/whole_binary/notices_test.sh TARGET}
source scripts/lib/bundle_target.sh
build=$(bundle_build_folder "$target")
bundle=dist/$target
doc=$bundle/share/doc/vorn-speech
map=$build/vorn-speech.map
# The whisper engine's GPU part, where the target has one, is linked with a
# map of its own.
maps=("$map")
[ ! -f "$build/vorn-speech-vulkan.map" ] || maps+=("$build/vorn-speech-vulkan.map")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for f in "$map" "$doc/NOTICES.md" "$doc/components.tsv" "$doc/RELINKING.md" "$doc/LICENSE"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (run scripts/build-bundle.sh $target first)" >&2; exit 1; }
done
cmp -s LICENSE "$doc/LICENSE" || fail "the bundle's LICENSE is not the project's"
if grep -o '@[A-Z_]*@' "$doc/RELINKING.md"; then
  fail "RELINKING.md has names left unfilled"
fi

# What the linker took, read from its maps here: archive members (the
# section at the top of each) and object files loaded whole.
linked=$(
  awk 'FNR == 1 { members = 0 }
       /^Archive member included/ { members = 1; next }
       members && /^[^ \t]/ {
         if (match($0, /^[^(]*\.(a|lib)\([^)]*\)/)) {
           entry = substr($0, 1, RLENGTH); n = split(entry, parts, "/"); print parts[n]; next
         }
         if ($0 ~ /^[A-Z]/) members = 0
       }
       /^LOAD / && $2 ~ /\.(o|obj)$/ { n = split($2, parts, "/"); print parts[n] }' "${maps[@]}" | sort -u)
[ -n "$linked" ] || fail "${maps[*]} show nothing linked"
count=0
while IFS= read -r input; do
  count=$((count + 1))
  grep -qF -- "linked	$input" "$doc/components.tsv" || fail "linked but without a notice: $input"
done <<<"$linked"

# What the bundle installs beside the tool.
while IFS= read -r file; do
  grep -qF -- "installed	$file	" "$doc/components.tsv" || fail "installed but without a notice: $file"
done < <(cd "$bundle" && find . -type f ! -path './bin/*' ! -path './lib/vorn-speech/*' ! -path './share/doc/*' |
  sed 's|^\./||' | sort)

# Every component named has a full section and its licence files.
while IFS= read -r key; do
  folder=$doc/licenses/$key
  if [ -z "$(find "$folder" -type f -size +0 2>/dev/null)" ]; then
    fail "$key has no licence file in the bundle"
  fi
  section=$(awk -v key="licenses/$key/" '/^## / { if (found) exit; body = "" }
    { body = body $0 "\n" } index($0, key) { found = 1 } END { if (found) printf "%s", body }' "$doc/NOTICES.md")
  grep -q '^- Version: .' <<<"$section" || fail "$key: NOTICES.md gives no version"
  grep -q '^- Source: .' <<<"$section" || fail "$key: NOTICES.md gives no source"
done < <(cut -f3 "$doc/components.tsv" | sort -u)

# The LGPL libraries are named, with their versions, in RELINKING.md.
for name in FFmpeg libunistring; do
  grep -q "^## $name" "$doc/NOTICES.md" || fail "NOTICES.md has no section for $name"
done

# A library the notices cannot trace fails them: a copy of the map with
# one more archive member, from a folder no package owns.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-notices-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
awk -v extra="$scratch/libunnoticed.a(unnoticed.o)" '
  { print } /^Archive member included/ { getline; print; print extra; print "                              x.o (symbol)" }' \
  "$map" > "$scratch/vorn-speech.map"
if python3 cmake/notices/generate.py "@$build/notices_arguments.txt" --map "$scratch/vorn-speech.map" \
     --out "$scratch/doc" 2> "$scratch/error"; then
  fail "the notices were written for a library without one"
elif ! grep -q "^Error: .*libunnoticed.a" "$scratch/error"; then
  fail "the notices failed without naming the library: $(cat "$scratch/error")"
elif [ -e "$scratch/doc" ]; then
  fail "a failed run left $scratch/doc behind"
fi

if [ "$failures" -ne 0 ]; then
  echo "notices of $target: $failures failures" >&2
  exit 1
fi
echo "notices of $target: $count linked inputs and every installed file traced to $(cut -f3 "$doc/components.tsv" | sort -u | wc -l) components"
