# Sourced by scripts/check-reproducible.sh: which archives two builds are
# compared on.

# shellcheck source=scripts/lib/bundle_target.sh
source "$(dirname "${BASH_SOURCE[0]}")/bundle_target.sh"

# listed_archives TARGET FOLDER: the names of TARGET's archives that
# FOLDER/SHA256SUMS lists, one a line, sorted, after checking that each of
# them is in FOLDER with that sum. Fails, saying why, when the list cannot be
# read, lists none of TARGET's archives, or does not match the files: a
# comparison must never pass on an empty or a stale list.
listed_archives() {
  local target=$1 folder=$2 sum name names=()
  if [ ! -r "$folder/SHA256SUMS" ] || [ ! -f "$folder/SHA256SUMS" ]; then
    echo "$folder/SHA256SUMS cannot be read" >&2
    return 1
  fi
  while read -r sum name; do
    name=${name#\*}
    is_bundle_archive_of "$target" "$name" || continue
    if [ ! -f "$folder/$name" ]; then
      echo "$folder/SHA256SUMS lists $name, which is not there" >&2
      return 1
    fi
    if [ "$(sha256sum <"$folder/$name" | cut -c1-64)" != "$sum" ]; then
      echo "$folder/$name does not have the sum $folder/SHA256SUMS gives it" >&2
      return 1
    fi
    names+=("$name")
  done <"$folder/SHA256SUMS"
  if [ ${#names[@]} -eq 0 ]; then
    echo "$folder/SHA256SUMS lists no $target archive" >&2
    return 1
  fi
  printf '%s\n' "${names[@]}" | LC_ALL=C sort
}

# same_archive_lists TARGET FIRST SECOND: TARGET's archive names, one a line,
# when the SHA256SUMS of the folders FIRST and SECOND list the same ones
# (each checked as listed_archives does); otherwise fails, naming each
# archive that only one of them has.
same_archive_lists() {
  local target=$1 first=$2 second=$3 first_names second_names
  first_names=$(listed_archives "$target" "$first") || return 1
  second_names=$(listed_archives "$target" "$second") || return 1
  if [ "$first_names" != "$second_names" ]; then
    LC_ALL=C comm -23 <(echo "$first_names") <(echo "$second_names") | sed "s|^|only in $first: |" >&2
    LC_ALL=C comm -13 <(echo "$first_names") <(echo "$second_names") | sed "s|^|only in $second: |" >&2
    return 1
  fi
  echo "$first_names"
}
