#include "platform/engines/whisper/vocabulary_prompt.h"

#include <algorithm>

namespace vorn {
namespace {

std::string promptOf(const std::vector<std::string>& entries, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += i == 0 ? " " : ", ";
    text += entries[i];
  }
  if (count > 0) text += '.';
  return text;
}

}  // namespace

int whisperPromptRoom(int textContext) { return std::max(0, textContext / 2 - 1); }

std::string vocabularyPromptText(const std::vector<std::string>& entries, int room,
                                 const WhisperTokenizer& tokenize) {
  // Counted piece by piece (whisper splits its text at each word and
  // punctuation run before it finds tokens, so the pieces' counts add up),
  // then the whole checked once more: a piece that joins the punctuation
  // around it ("Inc." then ",") can count one token differently.
  const auto fits = [&](const std::string& text) {
    return static_cast<int>(tokenize(text).size()) <= room;
  };
  std::size_t count = 0;
  int used = static_cast<int>(tokenize(".").size());
  while (count < entries.size()) {
    const int piece = static_cast<int>(
        tokenize((count == 0 ? " " : ", ") + entries[count]).size());
    if (used + piece > room) break;
    used += piece;
    ++count;
  }
  while (count > 0 && !fits(promptOf(entries, count))) --count;
  return promptOf(entries, count);
}

}  // namespace vorn
