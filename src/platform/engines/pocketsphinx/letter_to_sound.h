#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_LETTER_TO_SOUND_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_LETTER_TO_SOUND_H_
// Pronunciations of English words in the default engine's phone set (the
// 39 phones of the CMU dictionary, without stress), for the words of a
// vocabulary file that the engine's dictionary lacks. They come from flite's
// CMU lexicon, and for words it lacks too, from flite's letter-to-sound
// rules, which were trained on that lexicon: a real model of English
// spelling rather than rules of our own.
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class LetterToSound {
 public:
  // Builds flite's lexicon (its tables are compiled in; a few milliseconds).
  // flite keeps one lexicon for the whole process and builds it without a
  // lock: make LetterToSound objects on one thread at a time.
  LetterToSound();

  // The phones of `word`, separated by single spaces, as the engine's
  // dictionary writes them: "Siobhan" -> "SH AW B AA N". The word is
  // sounded by its letters a to z, whatever their case; accented Latin
  // letters count as their base letter ("Zürich" is sounded as "zurich"),
  // an apostrophe is kept, and anything else (digits, hyphens, other
  // scripts) is left out. Empty when no letter is left. Not safe to call
  // from several threads at once.
  std::string phonesOf(std::string_view word) const;

  // The ways `word` may be said: phonesOf(word), and for a word written in
  // capitals only (two letters or more) that the lexicon does not hold, its
  // letters spelled out too: "PBX" may be "P B X" or sounded as a word, as
  // "DAHDI" is. Empty when phonesOf() is.
  std::vector<std::string> pronunciationsOf(std::string_view word) const;

 private:
  const void* lexicon_;  // flite's cst_lexicon, owned by flite
};

// A word to teach the engine, and how it sounds.
struct PronouncedWord {
  std::string word;    // as the vocabulary writes it: "McAllister"
  std::vector<std::string> pronunciations;  // LetterToSound::pronunciationsOf(word)
};

// Each distinct word of the vocabulary `entries` (a phrase is split at its
// spaces), in the entries' order, with its phones; words with nothing to
// sound are left out.
std::vector<PronouncedWord> pronounceEntries(const std::vector<std::string>& entries,
                                             const LetterToSound& letterToSound);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_LETTER_TO_SOUND_H_
