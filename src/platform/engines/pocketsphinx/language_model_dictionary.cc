#include "platform/engines/pocketsphinx/language_model_dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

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

// The lines of the dictionary text `entries` whose word has an entry of one
// phone, each of that word's entries (a variant needs its word's entry).
std::string entriesOfOnePhoneWords(const std::string& entries) {
  std::unordered_set<std::string> words;
  std::vector<std::pair<std::string_view, std::string_view>> lines;  // word, line
  std::size_t start = 0;
  while (start < entries.size()) {
    std::size_t end = entries.find('\n', start);
    if (end == std::string::npos) end = entries.size();
    const std::string_view line(entries.data() + start, end - start);
    const std::size_t wordEnd = line.find_first_of(" \t");
    const std::string_view word = baseWord(line.substr(0, wordEnd));
    lines.emplace_back(word, line);
    // Phones are the line's fields after the word.
    std::size_t phones = 0;
    for (std::size_t at = wordEnd; at < line.size();) {
      at = line.find_first_not_of(" \t", at);
      if (at == std::string_view::npos) break;
      ++phones;
      at = line.find_first_of(" \t", at);
    }
    if (phones == 1) words.emplace(word);
    start = end + 1;
  }
  std::string kept;
  for (const auto& [word, line] : lines) {
    if (words.contains(std::string(word))) {
      kept += line;
      kept += '\n';
    }
  }
  return kept;
}

std::string log10Text(double probability) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", std::log10(probability));
  return text;
}

// The vocabulary's model in the ARPA text format the engine reads. Each of
// `added` has probability 1/`size` wherever it stands. Each pair of
// `phrasePairs` has it after its first word only: the pair's second word,
// when the English model has it, has no probability in any other context
// here (a unigram of -99 that the engine reads as nothing), so the words of
// a phrase are favoured in the phrase and nowhere else. Backing off costs
// nothing, so a phrase's word keeps an added word's probability after it.
std::string vocabularyModelText(const std::vector<std::string>& added,
                                const std::vector<std::pair<std::string, std::string>>& phrasePairs,
                                std::size_t size) {
  const std::string each = log10Text(1.0 / static_cast<double>(size));
  // Backing-off weights only where there are bigrams to back off from.
  const std::string backOff = phrasePairs.empty() ? "" : " 0.000000";
  std::vector<std::string> unigrams;
  std::unordered_set<std::string> seen;
  for (const std::string& word : added) {
    if (seen.insert(word).second) unigrams.push_back(each + ' ' + word + backOff);
  }
  for (const auto& [first, second] : phrasePairs) {
    for (const std::string& word : {first, second}) {
      if (seen.insert(word).second) unigrams.push_back("-99.000000 " + word + backOff);
    }
  }
  std::string text = "\\data\\\nngram 1=" + std::to_string(unigrams.size()) + '\n';
  if (!phrasePairs.empty()) text += "ngram 2=" + std::to_string(phrasePairs.size()) + '\n';
  text += "\n\\1-grams:\n";
  for (const std::string& line : unigrams) text += line + '\n';
  if (!phrasePairs.empty()) {
    text += "\n\\2-grams:\n";
    for (const auto& [first, second] : phrasePairs) text += each + ' ' + first + ' ' + second + '\n';
  }
  text += "\n\\end\\\n";
  return text;
}

}  // namespace

std::shared_ptr<const LanguageModelDictionary> LanguageModelDictionary::make(
    const std::string& languageModel, const std::string& dictionary,
    const std::vector<PronouncedWord>& vocabularyWords,
    const std::vector<std::vector<std::string>>& phrases) {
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

  // A phrase's words as the engine knows them: as written or in lower case
  // when the English model has them, as written when added; a word it
  // cannot know breaks the phrase there.
  const auto engineWord = [&](const std::string& word) -> std::string {
    if (vocabulary.contains(word) || added.contains(word)) return word;
    std::string lower = toAsciiLower(word);
    return vocabulary.contains(lower) ? lower : std::string();
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::pair<std::string, std::string>> seenPairs;
  for (const std::vector<std::string>& phrase : phrases) {
    for (std::size_t i = 1; i < phrase.size(); ++i) {
      std::pair<std::string, std::string> pair(engineWord(phrase[i - 1]), engineWord(phrase[i]));
      if (!pair.first.empty() && !pair.second.empty() && seenPairs.insert(pair).second) {
        pairs.push_back(std::move(pair));
      }
    }
  }

  made->file_ = ScratchFile::make(kept);
  if (!made->file_) throw Error("could not prepare the English pronunciation dictionary");
  if (!made->addedWords_.empty() || !pairs.empty()) {
    made->vocabularyModelWords_ = std::max<std::size_t>(made->addedWords_.size(), 1);
    made->vocabularyModel_ = ScratchFile::make(
        vocabularyModelText(made->addedWords_, pairs, made->vocabularyModelWords_));
    if (!made->vocabularyModel_) throw Error("could not prepare the vocabulary's language model");
    made->vocabularyModelPath_ = made->vocabularyModel_->path();
    made->starting_ = ScratchFile::make(entriesOfOnePhoneWords(kept));
    if (!made->starting_) throw Error("could not prepare the English pronunciation dictionary");
    made->startingPath_ = made->starting_->path();
  }
  return made;
}

}  // namespace vorn
