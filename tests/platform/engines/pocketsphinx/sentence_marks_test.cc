#include "platform/engines/pocketsphinx/sentence_marks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/engines/pocketsphinx/scripted_mark_model.h"

namespace vorn {
namespace {

using testing::ScriptedMarkModel;

// Slots written as "word" or "word@pause" (quiet frames after the word);
// "word!" is not markable.
std::vector<MarkSlot> slotsOf(const std::string& spoken, std::vector<std::string>& storage) {
  std::istringstream in(spoken);
  storage.clear();
  std::vector<std::pair<int, bool>> rest;
  for (std::string token; in >> token;) {
    int pause = 0;
    if (const std::size_t at = token.find('@'); at != std::string::npos) {
      pause = std::stoi(token.substr(at + 1));
      token.resize(at);
    }
    const bool markable = !token.ends_with('!');
    if (!markable) token.pop_back();
    storage.push_back(token);
    rest.emplace_back(pause, markable);
  }
  std::vector<MarkSlot> slots;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    slots.push_back({storage[i], rest[i].first, rest[i].second});
  }
  return slots;
}

// The words with their marks written after them.
std::string marked(const std::string& spoken, MarkLanguageModel& model) {
  std::vector<std::string> words;
  const std::vector<MarkSlot> slots = slotsOf(spoken, words);
  const std::vector<SentenceMark> marks = decideSentenceMarks(slots, model);
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    text += (i ? " " : "") + words[i];
    if (marks[i] == SentenceMark::kComma) text += ',';
    if (marks[i] == SentenceMark::kStop) text += '.';
  }
  return text;
}

TEST(SentenceMarksTest, WhenTheWordsSayNothingThePausesDecide) {
  ScriptedMarkModel silentWords;
  const struct {
    const char* spoken;
    const char* marked;
  } cases[] = {
      {"yes", "yes."},
      {"we went home@2 it was late", "we went home it was late."},
      {"we went home@10 it was late", "we went home it was late."},
      {"we went home@15 it was late", "we went home. it was late."},
      {"we went home@40 it was late", "we went home. it was late."},
      // Never a mark after a word that needs what follows, however long the
      // pause.
      {"we went to the!@40 house", "we went to the house."},
  };
  for (const auto& c : cases) EXPECT_EQ(marked(c.spoken, silentWords), c.marked) << c.spoken;
  EXPECT_TRUE(decideSentenceMarks({}, silentWords).empty());
}

TEST(SentenceMarksTest, TheWordsOverrulePausesThatLeaveItOpen) {
  // A pause of 150 ms or more mostly ends a sentence, but not before a word
  // that carries it on ...
  ScriptedMarkModel carriesOn({{{".", "and"}, -4.0}});
  EXPECT_EQ(marked("please hold@20 and wait", carriesOn), "please hold and wait.");
  // ... and a shorter one mostly does not, unless the words after it open
  // a sentence and rarely follow the word before.
  ScriptedMarkModel opens(
      {{{".", "please"}, -0.3}, {{"key", "please"}, -4.0}, {{",", "please"}, -2.0}});
  EXPECT_EQ(marked("the pound key@8 please hold", opens), "the pound key. please hold.");
  // A comma where the words want one and the pause allows it.
  ScriptedMarkModel contrast({{{"sorry", ","}, -0.2}, {{",", "but"}, -0.3}});
  EXPECT_EQ(marked("i am sorry@12 but no", contrast), "i am sorry, but no.");
  EXPECT_EQ(marked("i am sorry@2 but no", contrast), "i am sorry but no.");
}

TEST(SentenceMarksTest, AQuestionMarkCountsAsTheEndOfASentence) {
  // "." alone is unlikely after "late", "?" likely: the two together make
  // the stop, as they would for a question the formatter then writes so.
  ScriptedMarkModel question({{{"late", "."}, -3.0}, {{"late", "?"}, -0.1}});
  EXPECT_EQ(marked("is it late@20 we go", question), "is it late. we go.");
  ScriptedMarkModel statement({{{"late", "."}, -3.0}, {{"late", "?"}, -3.0}});
  EXPECT_EQ(marked("is it late@20 we go", statement), "is it late we go.");
}

TEST(SentenceMarksTest, FindsTheBestSequenceNotTheBestNextMark) {
  // A comma after "one" looks best on its own, but only a full stop there
  // lets "to" start what follows; the search weighs both words.
  ScriptedMarkModel model({{{"one", ","}, 0.0},
                           {{"one", "."}, -1.5},
                           {{"one", "?"}, -3.0},
                           {{",", "to"}, -5.0},
                           {{".", "to"}, -0.5}});
  EXPECT_EQ(marked("press one@18 to speak", model), "press one. to speak.");
}

}  // namespace
}  // namespace vorn
