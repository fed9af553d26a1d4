#include "platform/engines/pocketsphinx/letter_to_sound.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include <uninorm.h>

extern "C" {
#include <cst_lexicon.h>
#include <cst_val.h>
// Declared by flite's lang/cmulex/cmu_lex.h, which is not among its
// installed headers.
cst_lexicon* cmu_lex_init(void);
}

#include "platform/engines/setup/vocabulary.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace vorn {
namespace {

// The letters flite sounds: a to z and the apostrophe ("o'brien"). Accented
// Latin letters become their base letter by canonical decomposition (the
// marks are dropped); nothing else has a sound in English spelling rules.
std::string soundedLetters(std::string_view word) {
  const std::u32string codePoints = decodeUtf8(word);
  std::size_t length = 0;
  std::unique_ptr<char32_t, decltype(&std::free)> decomposed(
      reinterpret_cast<char32_t*>(u32_normalize(
          UNINORM_NFD, reinterpret_cast<const uint32_t*>(codePoints.data()), codePoints.size(),
          nullptr, &length)),
      &std::free);
  std::u32string_view letters = codePoints;
  if (decomposed) letters = std::u32string_view(decomposed.get(), length);
  std::string sounded;
  for (const char32_t c : letters) {
    if (c >= U'a' && c <= U'z') {
      sounded += static_cast<char>(c);
    } else if (c >= U'A' && c <= U'Z') {
      sounded += static_cast<char>(c - U'A' + U'a');
    } else if (c == U'\'' && !sounded.empty()) {
      sounded += '\'';
    }
  }
  while (!sounded.empty() && sounded.back() == '\'') sounded.pop_back();
  return sounded;
}

// flite's phone names are the CMU dictionary's in lower case, with stress
// digits on vowels, plus two reduced vowels the dictionary writes as AH and
// ER, and the pause it never writes.
std::string enginePhone(std::string_view phone) {
  while (!phone.empty() && phone.back() >= '0' && phone.back() <= '9') phone.remove_suffix(1);
  if (phone == "ax") return "AH";
  if (phone == "axr") return "ER";
  if (phone == "pau") return {};
  std::string upper(phone);
  for (char& c : upper) c = toAsciiUpper(c);
  return upper;
}

// The names of the letters, as the engine's dictionary writes them when it
// spells ("a." is "EY"). flite names letters in its text normaliser, which
// is not compiled here, and its lexicon's "a" is the article; so the 26
// names are listed.
constexpr const char* kLetterNames[26] = {
    "EY", "B IY", "S IY", "D IY", "IY", "EH F", "JH IY", "EY CH", "AY", "JH EY", "K EY", "EH L",
    "EH M", "EH N", "OW", "P IY", "K Y UW", "AA R", "EH S", "T IY", "Y UW", "V IY",
    "D AH B AH L Y UW", "EH K S", "W AY", "Z IY"};

// Whether `word` is written in capitals only, two or more of them.
bool isCapitalsOnly(std::string_view word) {
  return word.size() >= 2 && std::all_of(word.begin(), word.end(), isAsciiUpper);
}

}  // namespace

LetterToSound::LetterToSound() : lexicon_(cmu_lex_init()) {}

std::string LetterToSound::phonesOf(std::string_view word) const {
  const std::string letters = soundedLetters(word);
  if (letters.empty()) return {};
  const auto* lexicon = static_cast<const cst_lexicon*>(lexicon_);
  cst_val* found = lex_lookup(lexicon, letters.c_str(), nullptr, nullptr);
  std::string phones;
  for (const cst_val* item = found; item != nullptr; item = val_cdr(item)) {
    const std::string phone = enginePhone(val_string(val_car(item)));
    if (phone.empty()) continue;
    if (!phones.empty()) phones += ' ';
    phones += phone;
  }
  delete_val(found);
  return phones;
}

std::vector<std::string> LetterToSound::pronunciationsOf(std::string_view word) const {
  std::vector<std::string> pronunciations;
  std::string phones = phonesOf(word);
  if (phones.empty()) return pronunciations;
  pronunciations.push_back(std::move(phones));
  if (isCapitalsOnly(word)) {
    const std::string letters = soundedLetters(word);
    if (!in_lex(static_cast<const cst_lexicon*>(lexicon_), letters.c_str(), nullptr, nullptr)) {
      std::string spelled;
      for (const char letter : letters) {
        if (!spelled.empty()) spelled += ' ';
        spelled += kLetterNames[letter - 'a'];
      }
      if (spelled != pronunciations.front()) pronunciations.push_back(std::move(spelled));
    }
  }
  return pronunciations;
}

std::vector<PronouncedWord> pronounceEntries(const std::vector<std::string>& entries,
                                             const LetterToSound& letterToSound) {
  std::vector<PronouncedWord> words;
  std::unordered_set<std::string> seen;
  for (std::string& word : vocabularyWords(entries)) {
    if (!seen.insert(word).second) continue;
    std::vector<std::string> pronunciations = letterToSound.pronunciationsOf(word);
    if (!pronunciations.empty()) words.push_back({std::move(word), std::move(pronunciations)});
  }
  return words;
}

}  // namespace vorn
