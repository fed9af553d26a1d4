#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_LANGUAGE_MODEL_DICTIONARY_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_LANGUAGE_MODEL_DICTIONARY_H_

// The model's pronunciation dictionary cut down to the words its language
// model knows. The engine searches only words that are in both, yet loads
// every dictionary entry into every decoder: Debian's dictionary has 134,000
// entries, its language model 72,000 words, and the entries the search can
// never reach cost each decoder about 9 MB.

#include <memory>
#include <string>
#include <vector>

#include "platform/engines/pocketsphinx/letter_to_sound.h"

#include "platform/system/scratch_file.h"

namespace vorn {

class LanguageModelDictionary {
 public:
  // Reads the vocabulary of the language model at `languageModel` (any
  // format the engine reads) and keeps the lines of the dictionary at
  // `dictionary` whose word, without a pronunciation-variant marker
  // ("read(2)" is "read"), is in it, in their order. The text lives in a
  // ScratchFile (in memory on Linux). Takes about a tenth of a second. Throws vorn::Error when either file cannot be read.
  //
  // The `vocabulary` words that the language model lacks, in their case and
  // in lower case, are added to the dictionary with their phones, and
  // make up vocabularyModelPath()'s model, with the `phrases` (each an
  // entry's words, in order): each word of a phrase after its first is
  // favoured there, after the word before it.
  static std::shared_ptr<const LanguageModelDictionary> make(
      const std::string& languageModel, const std::string& dictionary,
      const std::vector<PronouncedWord>& vocabulary = {},
      const std::vector<std::vector<std::string>>& phrases = {});
  LanguageModelDictionary(const LanguageModelDictionary&) = delete;
  LanguageModelDictionary& operator=(const LanguageModelDictionary&) = delete;

  // A path the engine can open to read the cut-down dictionary, while this
  // object lives.
  const std::string& path() const noexcept { return file_->path(); }

  // The vocabulary words added to the dictionary, in the vocabulary's
  // order.
  const std::vector<std::string>& addedWords() const noexcept { return addedWords_; }

  // When vocabularyModelPath() is not empty: a path the engine can open,
  // while this object lives, to read the entries of path() of the words
  // that have an entry of one phone, all of that word's entries, in order.
  // A decoder starts with it and loads path() once its language model is
  // complete. Why those words: when its dictionary is replaced, the engine
  // releases the old search's one-phone words by counting the new
  // dictionary's, and it must not count more than the old one had.
  const std::string& startingPath() const noexcept { return startingPath_; }

  // When words were added or a phrase has two words the engine knows: a
  // path the engine can open, while this object lives, to read a language
  // model (ARPA text) of them. Each of addedWords() has probability
  // 1/vocabularyModelWords() wherever it stands, and each word of a phrase
  // after its first the same after the word before it, and no other
  // probability. Empty otherwise.
  const std::string& vocabularyModelPath() const noexcept { return vocabularyModelPath_; }
  std::size_t vocabularyModelWords() const noexcept { return vocabularyModelWords_; }

 private:
  LanguageModelDictionary() = default;

  std::unique_ptr<ScratchFile> file_;
  std::vector<std::string> addedWords_;
  std::unique_ptr<ScratchFile> vocabularyModel_;
  std::string vocabularyModelPath_;
  std::size_t vocabularyModelWords_ = 0;
  std::unique_ptr<ScratchFile> starting_;
  std::string startingPath_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_LANGUAGE_MODEL_DICTIONARY_H_
