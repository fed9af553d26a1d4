#ifndef VORN_PLATFORM_ENGINES_SETUP_VOCABULARY_H_
#define VORN_PLATFORM_ENGINES_SETUP_VOCABULARY_H_

// The words and short phrases a user names for a run (--vocabulary): names
// of people, places and products, terms of a trade. The engines use them to
// write those words as the file writes them.
//
// The file is UTF-8 text, one entry a line. Lines end at LF (a CR before it
// is dropped, so files written on Windows read the same); a UTF-8 byte-order
// mark at the start is skipped. Spaces and tabs around an entry are ignored,
// and a run of them inside one counts as one space. Blank lines are skipped,
// and an entry that repeats an earlier one exactly is kept once. The limits
// below keep a mistaken file (a recording, a whole word list) from costing
// the run its time or memory; past any of them, and on anything that is not
// text, the whole file is refused with an error naming the file and the
// line: nothing is dropped silently.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::size_t kVocabularyFileMaxBytes = 64 * 1024;
inline constexpr std::size_t kVocabularyMaxEntries = 1000;
// Counted in characters (Unicode code points), after the spaces are tidied.
inline constexpr std::size_t kVocabularyEntryMaxCharacters = 64;

struct Vocabulary {
  std::vector<std::string> entries;  // in the file's order, as written there
};

// The entries of a vocabulary file's `text`. Throws vorn::Error, whose text
// starts "the vocabulary file <fileName>" and says what is wrong and on which
// line: invalid UTF-8, a NUL byte or another control character (a tab
// excepted), an entry longer than kVocabularyEntryMaxCharacters, more than
// kVocabularyMaxEntries entries, more than kVocabularyFileMaxBytes bytes.
Vocabulary parseVocabulary(std::string_view text, std::string_view fileName);

// Reads and parses the file at `path` (readSmallFile). Throws vorn::Error
// naming the file when it is missing, unreadable, a folder, a pipe or a
// device, too large, or not a vocabulary (parseVocabulary).
Vocabulary readVocabularyFile(const std::string& path);

// The words of `entries` (tidied as Vocabulary keeps them), in order, each
// phrase split at its spaces; repeats kept: {"New Holland", "Holland"} ->
// {"New", "Holland", "Holland"}.
std::vector<std::string> vocabularyWords(const std::vector<std::string>& entries);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_SETUP_VOCABULARY_H_
