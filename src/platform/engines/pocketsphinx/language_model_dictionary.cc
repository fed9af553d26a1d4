#include "platform/engines/pocketsphinx/language_model_dictionary.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <logmath.h>
#include <ngram_model.h>

#include "platform/error.h"
#include "platform/system/scratch_file.h"
#include "text/ascii.h"

namespace vorn {
namespace {

struct FreeLogmath {
  void operator()(logmath_t* logmath) const noexcept { logmath_free(logmath); }
};
struct FreeLanguageModel {
  void operator()(ngram_model_t* model) const noexcept { ngram_model_free(model); }
};

std::unordered_set<std::string> vocabularyOf(const std::string& path) {
  // The decoder's own log base; the vocabulary does not depend on it.
  std::unique_ptr<logmath_t, FreeLogmath> logmath(logmath_init(1.0001, 0, 0));
  std::unique_ptr<ngram_model_t, FreeLanguageModel> model(
      logmath ? ngram_model_read(nullptr, path.c_str(), NGRAM_AUTO, logmath.get()) : nullptr);
  if (!model) throw Error("could not read the English language model " + path);
  std::unordered_set<std::string> words;
  // The first count is that of unigrams: the vocabulary, word ids 0 to n-1.
  const uint32 size = ngram_model_get_counts(model.get())[0];
  words.reserve(size);
  for (int32 id = 0; id < static_cast<int32>(size); ++id) {
    if (const char* word = ngram_word(model.get(), id)) words.emplace(word);
  }
  return words;
}

// "read(2)" is an entry for the word "read".
std::string_view baseWord(std::string_view entry) {
  const std::size_t open = entry.rfind('(');
  if (open == std::string_view::npos || open == 0 || entry.back() != ')') return entry;
  return entry.substr(0, open);
}

// A unigram model in the ARPA text format the engine reads: every word
// equally likely, no context.
std::string unigramModelText(const std::vector<std::string>& words) {
  const double logProbability = -std::log10(static_cast<double>(words.size()));
  char probability[32];
  std::snprintf(probability, sizeof probability, "%.6f", logProbability);
  std::string text = "\\data\\\nngram 1=" + std::to_string(words.size()) + "\n\n\\1-grams:\n";
  for (const std::string& word : words) text += std::string(probability) + ' ' + word + '\n';
  text += "\n\\end\\\n";
  return text;
}

}  // namespace

std::shared_ptr<const LanguageModelDictionary> LanguageModelDictionary::make(
    const std::string& languageModel, const std::string& dictionary,
    const std::vector<PronouncedWord>& vocabularyWords) {
  const std::unordered_set<std::string> vocabulary = vocabularyOf(languageModel);

  std::ifstream in(dictionary);
  if (!in) throw Error("could not read the English pronunciation dictionary " + dictionary);
  std::string kept;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view entry = std::string_view(line).substr(0, line.find_first_of(" \t"));
    if (vocabulary.contains(std::string(baseWord(entry)))) {
      kept += line;
      kept += '\n';
    }
  }
  if (in.bad()) throw Error("could not read the English pronunciation dictionary " + dictionary);

  std::shared_ptr<LanguageModelDictionary> made(new LanguageModelDictionary());
  std::unordered_set<std::string> added;
  for (const PronouncedWord& word : vocabularyWords) {
    if (vocabulary.contains(word.word) || vocabulary.contains(toAsciiLower(word.word)) ||
        !added.insert(word.word).second) {
      continue;
    }
    // Further ways of saying it are the engine's variants, "word(2)".
    for (std::size_t i = 0; i < word.pronunciations.size(); ++i) {
      kept += word.word;
      if (i > 0) kept += '(' + std::to_string(i + 1) + ')';
      kept += ' ' + word.pronunciations[i] + '\n';
    }
    made->addedWords_.push_back(word.word);
  }
  made->file_ = ScratchFile::make(kept);
  if (!made->file_) throw Error("could not prepare the English pronunciation dictionary");
  if (!made->addedWords_.empty()) {
    made->vocabularyModel_ = ScratchFile::make(unigramModelText(made->addedWords_));
    if (!made->vocabularyModel_) throw Error("could not prepare the vocabulary's language model");
    made->vocabularyModelPath_ = made->vocabularyModel_->path();
    made->empty_ = ScratchFile::make("");
    if (!made->empty_) throw Error("could not prepare the English pronunciation dictionary");
    made->emptyPath_ = made->empty_->path();
  }
  return made;
}

}  // namespace vorn
