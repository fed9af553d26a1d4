// Arbitrary bytes as a vocabulary file's text → parseVocabulary. Besides
// crashes and sanitizer reports, either the text is refused with the
// file's own message, or every entry keeps the documented shape: non-empty,
// valid UTF-8, no control character, no space at either end nor two in a
// row, within the length and count limits, none repeated, and each found
// on a line of the text once its spaces are tidied.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/engines/setup/vocabulary.h"
#include "platform/error.h"
#include "text/utf8.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "vocabulary_fuzzer: %s\n", what);
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) finding(what);
}

// Each line of `text` tidied as the contract says, spaces and tabs alike.
std::set<std::string> tidiedLines(std::string_view text) {
  std::set<std::string> lines;
  std::string line;
  bool space = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c == '\n') {
      lines.insert(line);
      line.clear();
      space = false;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      space = !line.empty();
    } else {
      if (space) line += ' ';
      space = false;
      line += c;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::Vocabulary vocabulary;
  try {
    vocabulary = vorn::parseVocabulary(text, "v.txt");
  } catch (const vorn::Error& error) {
    require(error.localizedDescription().starts_with("the vocabulary file v.txt "),
            "a refusal that does not name the file");
    return 0;
  }
  require(vocabulary.entries.size() <= vorn::kVocabularyMaxEntries, "too many entries");
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);  // a byte-order mark
  const std::set<std::string> lines = tidiedLines(body);
  std::set<std::string> seen;
  for (const std::string& entry : vocabulary.entries) {
    require(!entry.empty(), "an empty entry");
    require(vorn::isValidUtf8(entry), "an entry that is not UTF-8");
    require(vorn::decodeUtf8(entry).size() <= vorn::kVocabularyEntryMaxCharacters,
            "an entry over the length limit");
    require(entry.front() != ' ' && entry.back() != ' ' && entry.find("  ") == std::string::npos,
            "an entry with untidy spaces");
    for (const char c : entry) {
      const auto byte = static_cast<unsigned char>(c);
      require(byte >= 0x20 && byte != 0x7F, "an entry with a control character");
    }
    require(seen.insert(entry).second, "an entry repeated");
    require(lines.count(entry) == 1, "an entry that is no line of the text");
  }
  return 0;
}
