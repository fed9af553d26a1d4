#include "platform/engines/whisper/vocabulary_prompt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Like whisper's: a run of letters with the space before it is one token,
// and so is a run of punctuation; a space before punctuation is a token
// of its own.
std::vector<whisper_token> toyTokens(const std::string& text) {
  std::vector<whisper_token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (text[j] == ' ') ++j;
    const bool letters = j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]));
    if (j < text.size() && (letters || text[j] != ' ')) {
      while (j < text.size() && text[j] != ' ' &&
             (std::isalnum(static_cast<unsigned char>(text[j])) != 0) == letters) {
        ++j;
      }
    }
    tokens.push_back(static_cast<whisper_token>(tokens.size()));
    i = std::max(j, i + 1);
  }
  return tokens;
}

TEST(VocabularyPromptTest, ListsTheEntriesAsTheFileWritesThem) {
  EXPECT_EQ(vocabularyPromptText({"Siobhan", "New Holland", "iPhone"}, 223, toyTokens),
            " Siobhan, New Holland, iPhone.");
  EXPECT_EQ(vocabularyPromptText({}, 223, toyTokens), "");
}

TEST(VocabularyPromptTest, KeepsTheWholeEntriesFromTheFrontThatFit) {
  // " Aa, Bb Cc, Dd." is Aa | , | Bb | Cc | , | Dd | . : 7 tokens.
  const std::vector<std::string> entries{"Aa", "Bb Cc", "Dd"};
  const struct {
    int room;
    std::string text;
  } cases[] = {
      {7, " Aa, Bb Cc, Dd."}, {6, " Aa, Bb Cc."}, {5, " Aa, Bb Cc."}, {4, " Aa."},
      {2, " Aa."},            {1, ""},             {0, ""},
  };
  for (const auto& c : cases) {
    const std::string text = vocabularyPromptText(entries, c.room, toyTokens);
    EXPECT_EQ(text, c.text) << "room " << c.room;
    EXPECT_LE(static_cast<int>(toyTokens(text).size()), c.room) << "room " << c.room;
  }
}

TEST(VocabularyPromptTest, ChecksTheWholeWhereItsPiecesCountDifferently) {
  // Counted apart, " Inc." (2 tokens), ", Ltd" (2) and "." (1) fit in 5;
  // whole, " Inc., Ltd." joins "." and "," into one piece, which this
  // tokenizer makes dearer than its parts: the whole must still fit.
  const WhisperTokenizer oneMoreWhenJoined = [](const std::string& text) {
    std::vector<whisper_token> tokens = toyTokens(text);
    if (text.find(".,") != std::string::npos) tokens.resize(tokens.size() + 2);
    return tokens;
  };
  const std::string text = vocabularyPromptText({"Inc.", "Ltd"}, 5, oneMoreWhenJoined);
  EXPECT_EQ(text, " Inc..");
  EXPECT_LE(static_cast<int>(oneMoreWhenJoined(text).size()), 5);
}

TEST(VocabularyPromptTest, RoomIsHalfTheTextContextLessItsMarker) {
  EXPECT_EQ(whisperPromptRoom(448), 223);  // every released model
  EXPECT_EQ(whisperPromptRoom(64), 31);
  EXPECT_EQ(whisperPromptRoom(1), 0);
}

}  // namespace
}  // namespace vorn
