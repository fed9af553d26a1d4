#include "platform/engines/pocketsphinx/letter_to_sound.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engines/pocketsphinx/pocketsphinx_recognizer.h"

namespace vorn {
namespace {

// The engine's dictionary: word -> its pronunciations (variants too).
std::unordered_map<std::string, std::set<std::string>> engineDictionary() {
  std::ifstream in(std::string(PocketsphinxRecognizer::kModelDirectory) + "/" +
                   PocketsphinxRecognizer::kDictionary);
  std::unordered_map<std::string, std::set<std::string>> dictionary;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (const std::size_t open = word.find('('); open != std::string::npos) word.resize(open);
    std::string phones;
    std::string phone;
    while (fields >> phone) phones += (phones.empty() ? "" : " ") + phone;
    dictionary[word].insert(phones);
  }
  return dictionary;
}

TEST(LetterToSoundTest, SpeaksTheEnginesPhonesAndAgreesWithItsDictionary) {
  const auto dictionary = engineDictionary();
  ASSERT_GT(dictionary.size(), 100000u);
  std::set<std::string> enginePhones;
  for (const auto& [word, pronunciations] : dictionary) {
    for (const std::string& phones : pronunciations) {
      std::istringstream in(phones);
      std::string phone;
      while (in >> phone) enginePhones.insert(phone);
    }
  }
  const LetterToSound letterToSound;
  // Every 50th plain word of the dictionary: the lexicon and the dictionary
  // come from the same source, so a wrong phone mapping (stress digits,
  // reduced vowels, case) shows as many disagreements.
  int compared = 0;
  int agreed = 0;
  int index = 0;
  for (const auto& [word, pronunciations] : dictionary) {
    if (index++ % 50 != 0) continue;
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
    const std::string phones = letterToSound.phonesOf(word);
    ++compared;
    if (pronunciations.contains(phones)) ++agreed;
    std::istringstream in(phones);
    std::string phone;
    while (in >> phone) EXPECT_TRUE(enginePhones.contains(phone)) << word << ": " << phones;
  }
  ASSERT_GT(compared, 1000);
  EXPECT_GT(agreed, compared * 8 / 10) << agreed << " of " << compared;
}

TEST(LetterToSoundTest, SoundsWordsNoDictionaryHolds) {
  const LetterToSound letterToSound;
  const std::set<std::string> vowels = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                        "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
  for (const char* word : {"Siobhan", "McAllister", "Kyiv", "methotrexate", "Digium"}) {
    const std::string phones = letterToSound.phonesOf(word);
    std::istringstream in(phones);
    std::string phone;
    int count = 0;
    bool hasVowel = false;
    while (in >> phone) {
      ++count;
      hasVowel = hasVowel || vowels.contains(phone);
    }
    EXPECT_GE(count, 3) << word << ": " << phones;
    EXPECT_TRUE(hasVowel) << word << ": " << phones;
  }
}

TEST(LetterToSoundTest, SoundsOnlyLetters) {
  const LetterToSound letterToSound;
  struct Case {
    const char* word;
    const char* soundsLike;  // nullptr: no sound at all
  };
  const std::vector<Case> cases = {
      {"McAllister", "mcallister"},  // case does not matter
      {"Zürich", "zurich"},          // accents fall to their letter
      {"Jean-Luc", "jeanluc"},       // punctuation is not sounded
      {"O'Brien", "o'brien"},        // the apostrophe is kept
      {"'tis", "tis"},
      {"iPhone15", "iphone"},  // digits are not sounded
      {"123", nullptr},
      {"東京", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string phones = letterToSound.phonesOf(c.word);
    if (c.soundsLike == nullptr) {
      EXPECT_EQ(phones, "") << c.word;
    } else {
      EXPECT_FALSE(phones.empty()) << c.word;
      EXPECT_EQ(phones, letterToSound.phonesOf(c.soundsLike)) << c.word;
    }
  }
}

TEST(LetterToSoundTest, SpellsOutCapitalsTheLexiconLacks) {
  const LetterToSound letterToSound;
  const std::vector<std::string> pbx = letterToSound.pronunciationsOf("PBX");
  ASSERT_EQ(pbx.size(), 2u);
  EXPECT_EQ(pbx[0], letterToSound.phonesOf("pbx"));
  EXPECT_EQ(pbx[1], "P IY B IY EH K S");
  // A word of the lexicon is said as a word; so is one not all in capitals,
  // or a single letter.
  for (const char* word : {"NASA", "Pbx", "pbx", "A", "I"}) {
    EXPECT_EQ(letterToSound.pronunciationsOf(word),
              std::vector<std::string>{letterToSound.phonesOf(word)})
        << word;
  }
  EXPECT_TRUE(letterToSound.pronunciationsOf("123").empty());
}

TEST(LetterToSoundTest, PronouncesEachWordOfTheEntriesOnce) {
  const LetterToSound letterToSound;
  const std::vector<PronouncedWord> words =
      pronounceEntries({"New Holland", "Holland", "Siobhan", "42", "holland"}, letterToSound);
  std::vector<std::string> written;
  for (const PronouncedWord& word : words) {
    written.push_back(word.word);
    EXPECT_EQ(word.pronunciations, letterToSound.pronunciationsOf(word.word));
  }
  // Repeats are by the written form: "holland" is another spelling of the
  // word for the document, so it is kept.
  EXPECT_EQ(written, (std::vector<std::string>{"New", "Holland", "Siobhan", "holland"}));
}

}  // namespace
}  // namespace vorn
