/*
 * Reads a vocabulary file, checks it line by line into tidied, distinct entries, and splits
 * entries into words for callers that need them singly. readVocabularyFile turns away what cannot
 * be read as a small regular file, then passes the bytes to parseVocabulary, which checks the size
 * itself because it can also be called directly. The faults checked for here end in refuse, which
 * throws, so no partly filled Vocabulary is returned for them.
 */
#include "platform/engines/setup/vocabulary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/system/file_system.h"
#include "text/utf8.h"

namespace vorn {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void refuse(std::string_view fileName, const std::string& what) {
  throw Error("the vocabulary file " + printableInLine(fileName) + " " + what);
}

[[noreturn]] void refuseLine(std::string_view fileName, std::size_t line, const std::string& what) {
  refuse(fileName, "has " + what + " on line " + std::to_string(line));
}

std::string tooLarge() {
  return "is larger than " + std::to_string(kVocabularyFileMaxBytes / 1024) + " KiB";
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The entry on one line, its spaces tidied; empty for a blank line.
std::string entryOfLine(std::string_view line) {
  std::string entry;
  bool pendingSpace = false;
  for (const char c : line) {
    if (isSpaceOrTab(c)) {
      // A space is held back until another character follows, so none is written at either end: "
      // New \t Holland " becomes "New Holland".
      pendingSpace = !entry.empty();
      continue;
    }
    if (pendingSpace) entry += ' ';
    pendingSpace = false;
    entry += c;
  }
  return entry;
}

std::string_view kindText(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory: return "is a folder, not a file";
    case FileKind::kNamedPipe: return "is a named pipe, not a file";
    case FileKind::kSocket: return "is a socket, not a file";
    case FileKind::kDevice: return "is a device, not a file";
    case FileKind::kRegular:
    case FileKind::kOther: break;
  }
  return "is not a regular file";
}

}  // namespace

Vocabulary parseVocabulary(std::string_view text, std::string_view fileName) {
  if (text.size() > kVocabularyFileMaxBytes) {
    refuse(fileName, tooLarge());
  }
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  Vocabulary vocabulary;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    // Both min calls serve a last line without '\n': find gives npos, the line is the rest, and
    // removal stops at the end of the text. A text that ends in '\n' yields no extra line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Checked in this order so that the message names the first fault a
    // user would look for: a binary file shows its NUL bytes first.
    if (line.find('\0') != std::string_view::npos) refuseLine(fileName, lineNumber, "a NUL byte");
    if (!isValidUtf8(line)) refuseLine(fileName, lineNumber, "text that is not valid UTF-8");
    // The cast matters where char is signed: bytes of multi-byte characters would be negative and
    // pass for control characters. A CR anywhere but at the line's end is refused here.
    const auto control = std::find_if(line.begin(), line.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
    if (control != line.end()) refuseLine(fileName, lineNumber, "a control character");

    std::string entry = entryOfLine(line);
    if (entry.empty()) continue;
    // Decoding counts code points, not bytes, so "é" in its two-byte form counts once. It comes
    // after the UTF-8 check, so the line is known to decode.
    if (decodeUtf8(entry).size() > kVocabularyEntryMaxCharacters) {
      refuseLine(fileName, lineNumber,
                 "an entry longer than " + std::to_string(kVocabularyEntryMaxCharacters) +
                     " characters");
    }
    // Repeats are skipped before the count is checked, so a full list still accepts a line it
    // already holds. The comparison is exact: "Holland" and "holland" are two entries. The entry
    // limit also bounds this linear scan.
    if (std::find(vocabulary.entries.begin(), vocabulary.entries.end(), entry) !=
        vocabulary.entries.end()) {
      continue;
    }
    if (vocabulary.entries.size() == kVocabularyMaxEntries) {
      refuse(fileName, "has more than " + std::to_string(kVocabularyMaxEntries) +
                           " entries (line " + std::to_string(lineNumber) + ")");
    }
    vocabulary.entries.push_back(std::move(entry));
  }
  return vocabulary;
}

Vocabulary readVocabularyFile(const std::string& path) {
  const SmallFile file = readSmallFile(path, kVocabularyFileMaxBytes);
  if (file.error != 0) {
    refuse(path, file.error == ENOENT ? std::string("was not found")
                                      : std::string("cannot be read: ") + std::strerror(file.error));
  }
  if (file.kind != FileKind::kRegular) refuse(path, std::string(kindText(file.kind)));
  if (file.tooLarge) refuse(path, tooLarge());
  return parseVocabulary(file.bytes, path);
}

std::vector<std::string> vocabularyWords(const std::vector<std::string>& entries) {
  std::vector<std::string> words;
  for (const std::string& entry : entries) {
    std::size_t start = 0;
    while (start < entry.size()) {
      std::size_t end = entry.find(' ', start);
      if (end == std::string::npos) end = entry.size();
      // "New Holland" gives 0 to 3, then 4 to 11; start then becomes 12, past the size, and the
      // loop ends. Empty pieces are skipped.
      if (end > start) words.push_back(entry.substr(start, end - start));
      start = end + 1;
    }
  }
  return words;
}

}  // namespace vorn
