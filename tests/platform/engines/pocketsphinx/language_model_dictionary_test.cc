#include "platform/engines/pocketsphinx/language_model_dictionary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using testing::TempDir;

// A unigram model knowing "hello" and "read" (and the sentence markers).
constexpr const char* kArpa =
    "\\data\\\n"
    "ngram 1=4\n"
    "\n"
    "\\1-grams:\n"
    "-1.0 </s>\n"
    "-99 <s>\n"
    "-0.6 hello\n"
    "-0.6 read\n"
    "\n"
    "\\end\\\n";

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LanguageModelDictionaryTest, KeepsTheEntriesOfTheModelsWordsWithTheirVariantsInOrder) {
  TempDir dir;
  const std::string lm = dir.write("tiny.lm", kArpa);
  const std::string dict = dir.write("tiny.dict",
                                     "hello HH AH L OW\n"
                                     "hellos HH AH L OW Z\n"
                                     "read R EH D\n"
                                     "read(2) R IY D\n"
                                     "world W ER L D\n");
  const auto cut = LanguageModelDictionary::make(lm, dict);
  EXPECT_EQ(contents(cut->path()),
            "hello HH AH L OW\n"
            "read R EH D\n"
            "read(2) R IY D\n");
}

TEST(LanguageModelDictionaryTest, AddsTheVocabularyWordsTheModelLacks) {
  TempDir dir;
  const std::string lm = dir.write("tiny.lm", kArpa);
  const std::string dict = dir.write("tiny.dict", "hello HH AH L OW\n");
  const auto cut = LanguageModelDictionary::make(
      lm, dict,
      {{"Siobhan", {"SH AW B AA N"}},
       {"Hello", {"HH EH L OW"}},  // the model has it in lower case
       {"PBX", {"P B K S", "P IY B IY EH K S"}},
       {"Siobhan", {"SH IH V AA N"}}});  // a repeat: the first is kept
  EXPECT_EQ(contents(cut->path()),
            "hello HH AH L OW\n"
            "Siobhan SH AW B AA N\n"
            "PBX P B K S\n"
            "PBX(2) P IY B IY EH K S\n");
  EXPECT_EQ(cut->addedWords(), (std::vector<std::string>{"Siobhan", "PBX"}));
  // A unigram model of the added words, equally likely, that the engine
  // reads.
  EXPECT_EQ(contents(cut->vocabularyModelPath()),
            "\\data\\\nngram 1=2\n\n\\1-grams:\n-0.301030 Siobhan\n-0.301030 PBX\n\n\\end\\\n");
  const auto added = LanguageModelDictionary::make(cut->vocabularyModelPath(), dict);
  EXPECT_EQ(contents(added->path()), "");
  EXPECT_EQ(contents(cut->startingPath()), "");  // no word of one phone

  const auto none = LanguageModelDictionary::make(lm, dict, {{"hello", {"HH AH L OW"}}});
  EXPECT_TRUE(none->addedWords().empty());
  EXPECT_EQ(none->vocabularyModelPath(), "");
  EXPECT_EQ(none->startingPath(), "");
}

// A phrase's words are favoured after the word before them in it, known
// words in the model's own case, and nowhere else; a word the engine cannot
// know breaks the phrase.
TEST(LanguageModelDictionaryTest, FavoursEachPhrasesWordsAfterTheWordBeforeThem) {
  TempDir dir;
  const std::string lm = dir.write("tiny.lm", kArpa);
  const std::string dict = dir.write("tiny.dict", "hello HH AH L OW\nread R EH D\n");
  const auto cut = LanguageModelDictionary::make(
      lm, dict, {{"Siobhan", {"SH AW B AA N"}}},
      {{"Hello", "Read"}, {"read", "Siobhan", "hello"}, {"Hello", "Read"}, {"2", "read"}});
  EXPECT_EQ(cut->vocabularyModelWords(), 1u);
  EXPECT_EQ(contents(cut->vocabularyModelPath()),
            "\\data\\\nngram 1=3\nngram 2=3\n\n\\1-grams:\n"
            "0.000000 Siobhan 0.000000\n"
            "-99.000000 hello 0.000000\n"
            "-99.000000 read 0.000000\n"
            "\n\\2-grams:\n"
            "0.000000 hello read\n"
            "0.000000 read Siobhan\n"
            "0.000000 Siobhan hello\n"
            "\n\\end\\\n");
  // The engine reads it.
  const auto read = LanguageModelDictionary::make(cut->vocabularyModelPath(), dict);
  EXPECT_EQ(contents(read->path()), "hello HH AH L OW\nread R EH D\n");

  // Known words alone: no word is added, yet the phrase has its model.
  const auto known = LanguageModelDictionary::make(lm, dict, {}, {{"hello", "read"}});
  EXPECT_TRUE(known->addedWords().empty());
  EXPECT_EQ(known->vocabularyModelWords(), 1u);
  EXPECT_NE(known->vocabularyModelPath(), "");
  EXPECT_NE(known->startingPath(), "");
}

// A decoder starts on the words that have an entry of one phone, with all
// their entries, added words too: the engine counts them when it replaces
// its dictionary.
TEST(LanguageModelDictionaryTest, StartsOnEveryWordWithAnEntryOfOnePhone) {
  TempDir dir;
  const std::string lm = dir.write("tiny.lm", kArpa);
  const std::string dict = dir.write("tiny.dict",
                                     "hello HH AH L OW\n"
                                     "read R EH D\n"
                                     "read(2)  R\t\n");
  const auto cut = LanguageModelDictionary::make(lm, dict, {{"Oy", {"OY", "OW IY"}}});
  EXPECT_EQ(contents(cut->startingPath()),
            "read R EH D\n"
            "read(2)  R\t\n"
            "Oy OY\n"
            "Oy(2) OW IY\n");
}

TEST(LanguageModelDictionaryTest, UnreadableFilesAreErrors) {
  TempDir dir;
  const std::string lm = dir.write("tiny.lm", kArpa);
  const std::string dict = dir.write("tiny.dict", "hello HH AH L OW\n");
  EXPECT_THROW(LanguageModelDictionary::make(dir.write("bad.lm", "not a model"), dict), Error);
  EXPECT_THROW(LanguageModelDictionary::make(lm, dir.path() + "/missing.dict"), Error);
}

}  // namespace
}  // namespace vorn
