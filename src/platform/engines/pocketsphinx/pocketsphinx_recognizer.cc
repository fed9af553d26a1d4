#include "platform/engines/pocketsphinx/pocketsphinx_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <cmd_ln.h>
#include <ngram_model.h>
#include <pocketsphinx.h>

#include "platform/engines/pocketsphinx/sphinx_log.h"
#include "platform/engines/pocketsphinx/telephone_channel.h"
#include "platform/engines/setup/vocabulary.h"
#include "platform/error.h"
#include "platform/system/path_text.h"

namespace vorn {
namespace {

// Decoder settings beyond the engine's defaults and the model's own (the
// model's feat.params, which the engine reads, already asks for cepstral
// mean normalisation over the whole utterance). Chosen by word error rate
// on pocketsphinx-testdata's five LibriVox clips and checked on its other
// recordings: with the engine's defaults the clips score 28.2%, with these
// 19.7%. bench/benchmark.sh measures them again (and runs
// bench/written_benchmark.sh on the development set);
// bench/telephone_benchmark.sh on telephone audio.
constexpr const char* kDecoderSettings[][2] = {
    // Frame numbers must be exact: keep every frame, silence included (the
    // utterance splitter has already dropped the long silences).
    {"-remove_silence", "no"},
    // No flat-lexicon second pass: no score changes without it, and it
    // costs about a fifth of the decoding time.
    {"-fwdflat", "no"},
    // The best path through the final lattice: without it the clips score
    // 15 errors instead of 14, the other recordings 4 instead of 1.
    {"-bestpath", "yes"},
    // A lighter language-model weight for that pass than the default 9.5,
    // which scores up to 20 errors on the clips. Beams, -topn, -lw, word
    // insertion penalty, silence probability, phone look-ahead and noise
    // removal stay at their defaults: no value tried did better.
    {"-bestpathlw", "8.5"},
};

// How likely a vocabulary word is, each, wherever it stands: the decoder's
// language model becomes a mixture of the English model and a model of the
// vocabulary's words, weighted so that each of these words has this
// probability in any context (the English words lose as much, in all), and
// each word of a phrase has it after the word before it in the phrase.
// Tuned on the tuning half of bench/vocabulary_benchmark.sh: high enough
// that a listed word wins over the common words that sound like it when it
// is spoken, low enough that it does not replace them when it is not.
constexpr double kVocabularyWordProbability = 1e-2;

// The mixture's weight of the vocabulary's model. The engine mixes the
// models' probabilities after raising each to the language-model weight
// `languageWeight` (its -lw), so a word of the vocabulary's model, which
// gives each of its `words` 1/words, has the probability p that
// kVocabularyWordProbability names when the weight is (p * words) to that
// power. Never more than half.
double vocabularyWeight(std::size_t words, double languageWeight) {
  return std::min(0.5, std::pow(kVocabularyWordProbability * static_cast<double>(words),
                                languageWeight));
}

struct FreeLanguageModel {
  void operator()(ngram_model_t* model) const noexcept { ngram_model_free(model); }
};
using LanguageModel = std::unique_ptr<ngram_model_t, FreeLanguageModel>;

// Gives `decoder` the mixture above as its language model, then loads the
// dictionary with the vocabulary's words. The engine cannot take new words
// into its English model once loaded (its scorer reads past its tables
// when such a word is in a history); in a mixture, each model sees only
// its own words. The vocabulary's model joins the model set that the
// search keeps around the English model: a set of our own around both
// would cost each decoder another copy of the English word list, some
// 7 MB. The decoder was made with a small dictionary (startingPath()), so
// that loading the real one, which rebuilds the search for the new words,
// is the only time it is loaded.
void useVocabularyModel(ps_decoder_t* decoder, cmd_ln_t* config, const std::string& languageModel,
                        const LanguageModelDictionary& dictionary) {
  logmath_t* logmath = ps_get_logmath(decoder);
  LanguageModel english(ngram_model_read(config, languageModel.c_str(), NGRAM_AUTO, logmath));
  LanguageModel vocabulary(
      ngram_model_read(config, dictionary.vocabularyModelPath().c_str(), NGRAM_ARPA, logmath));
  constexpr const char* kSearch = "vocabulary";
  // The search holds its own reference to the English model.
  if (!english || !vocabulary || ps_set_lm(decoder, kSearch, english.get()) < 0 ||
      ps_set_search(decoder, kSearch) < 0) {
    throw Error("could not load the English language model with the vocabulary's words");
  }
  ngram_model_t* set = ps_get_lm(decoder, kSearch);
  // The name the search gave the English model in its set.
  const char* englishName = nullptr;
  if (ngram_model_set_iter_t* first = set ? ngram_model_set_iter(set) : nullptr) {
    ngram_model_set_iter_model(first, &englishName);
    ngram_model_set_iter_free(first);
  }
  if (englishName == nullptr) {
    throw Error("could not load the English language model with the vocabulary's words");
  }
  constexpr const char* kVocabularyName = "vocabulary";
  // The set takes our reference to the model it is given.
  ngram_model_set_add(set, vocabulary.release(), kVocabularyName, 1.0f, TRUE);
  const double weight =
      vocabularyWeight(dictionary.vocabularyModelWords(), cmd_ln_float32_r(config, "-lw"));
  const char* names[] = {englishName, kVocabularyName};
  const float32 weights[] = {static_cast<float32>(1.0 - weight), static_cast<float32>(weight)};
  if (ngram_model_set_interp(set, names, weights) == nullptr ||
      ps_load_dict(decoder, dictionary.path().c_str(), nullptr, nullptr) < 0) {
    throw Error("could not load the English language model with the vocabulary's words");
  }
}

// The entries of more than one word, each as its words.
std::vector<std::vector<std::string>> phrasesOf(const std::vector<std::string>& entries) {
  std::vector<std::vector<std::string>> phrases;
  for (const std::string& entry : entries) {
    std::vector<std::string> words = vocabularyWords({entry});
    if (words.size() > 1) phrases.push_back(std::move(words));
  }
  return phrases;
}

void requireExists(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw Error("the English speech model is incomplete: " + pathText(path) +
                " is missing (is the pocketsphinx-en-us package installed?)");
  }
}

// Words the engine emits that were not spoken words: sentence and silence
// markers (<s>, </s>, <sil>) and noise fillers ([NOISE], ++BREATH++).
bool isFiller(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' ||
         word.starts_with("++");
}

// "read(2)" names the second pronunciation of "read"; the word is "read".
std::string_view withoutVariant(std::string_view word) {
  const std::size_t open = word.rfind('(');
  if (open == std::string_view::npos || open == 0 || word.back() != ')') return word;
  const std::string_view number = word.substr(open + 1, word.size() - open - 2);
  const bool isNumber = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  return isNumber ? word.substr(0, open) : word;
}

// Readers make floats from 16-bit samples by dividing by 32768, so
// multiplying back gives the recording's own samples exactly.
std::int16_t toPcm16(float sample) {
  const float scaled = std::round(sample * 32768.0f);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

void PocketsphinxRecognizer::FreeConfig::operator()(cmd_ln_s* config) const noexcept {
  cmd_ln_free_r(config);
}

void PocketsphinxRecognizer::FreeDecoder::operator()(ps_decoder_s* decoder) const noexcept {
  ps_free(decoder);
}

RecognizerFactory PocketsphinxRecognizer::factory(std::string modelDirectory,
                                                  std::string telephoneTransform,
                                                  std::vector<std::string> vocabulary) {
  struct Shared {
    std::string modelDirectory;
    std::string telephoneTransform;
    std::vector<std::string> vocabulary;
    std::mutex mutex;
    std::shared_ptr<const LanguageModelDictionary> dictionary;  // guarded by mutex
  };
  auto shared = std::make_shared<Shared>();
  shared->modelDirectory = std::move(modelDirectory);
  shared->telephoneTransform = std::move(telephoneTransform);
  shared->vocabulary = std::move(vocabulary);
  return [shared](const AudioTraits& traits) -> std::unique_ptr<UtteranceRecognizer> {
    std::shared_ptr<const LanguageModelDictionary> dictionary;
    {
      // Held while the first makes it, so that it is made once.
      std::lock_guard lock(shared->mutex);
      if (!shared->dictionary) {
        const std::filesystem::path directory = pathFromText(shared->modelDirectory);
        requireExists(directory / kLanguageModel);
        requireExists(directory / kDictionary);
        silenceSphinxLog();
        shared->dictionary = LanguageModelDictionary::make(
            pathText(directory / kLanguageModel), pathText(directory / kDictionary),
            shared->vocabulary.empty() ? std::vector<PronouncedWord>()
                                       : pronounceEntries(shared->vocabulary, LetterToSound()),
            phrasesOf(shared->vocabulary));
      }
      dictionary = shared->dictionary;
    }
    if (isTelephoneAudio(traits) && shared->telephoneTransform.empty()) {
      throw Error(
          "the adaptation of the English model to telephone audio (telephone/mllr_matrix) "
          "is missing from the tool's model folders");
    }
    return std::make_unique<PocketsphinxRecognizer>(
        shared->modelDirectory, std::move(dictionary),
        isTelephoneAudio(traits) ? shared->telephoneTransform : std::string());
  };
}

PocketsphinxRecognizer::PocketsphinxRecognizer(
    std::string modelDirectory, std::shared_ptr<const LanguageModelDictionary> dictionary,
    std::string channelTransform) {
  silenceSphinxLog();
  const std::filesystem::path directory = pathFromText(modelDirectory);
  const std::string acousticModel = pathText(directory / kAcousticModel);
  const std::string languageModel = pathText(directory / kLanguageModel);
  const std::string fullDictionary = pathText(directory / kDictionary);
  for (const std::string& path : {acousticModel, languageModel, fullDictionary}) {
    requireExists(pathFromText(path));
  }
  if (!dictionary) dictionary = LanguageModelDictionary::make(languageModel, fullDictionary);

  // With a vocabulary, the dictionary is loaded once the language model
  // is complete (useVocabularyModel).
  const bool withVocabulary = !dictionary->vocabularyModelPath().empty();
  std::vector<const char*> arguments = {
      "-hmm", acousticModel.c_str(), "-dict",
      withVocabulary ? dictionary->startingPath().c_str() : dictionary->path().c_str()};
  if (!withVocabulary) {
    arguments.push_back("-lm");
    arguments.push_back(languageModel.c_str());
  }
  for (const auto& [name, value] : kDecoderSettings) {
    arguments.push_back(name);
    arguments.push_back(value);
  }
  if (!channelTransform.empty()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(pathFromText(channelTransform), error)) {
      throw Error("the speech model's adaptation to this recording channel is missing: " +
                  channelTransform);
    }
    arguments.push_back("-mllr");
    arguments.push_back(channelTransform.c_str());
  }
  // The parser only reads its arguments, though its C signature says not.
  config_.reset(cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                               const_cast<char**>(arguments.data()), TRUE));
  if (!config_) throw Error("the speech engine rejected its settings");

  decoder_.reset(ps_init(config_.get()));
  if (!decoder_) {
    throw Error("could not load the English speech model from " + modelDirectory +
                " (its files are there but unreadable or damaged)");
  }
  if (withVocabulary) useVocabularyModel(decoder_.get(), config_.get(), languageModel, *dictionary);
}

PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

std::vector<RecognizedWord> PocketsphinxRecognizer::recognize(std::span<const float> samples) {
  if (samples.empty()) return {};
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), toPcm16);

  ps_decoder_t* decoder = decoder_.get();
  // A new stream for every utterance: the front end's noise estimate would
  // otherwise carry over from the utterances decoded before, so the words
  // (their frames at least) would depend on what this recognizer decoded
  // earlier, and utterances decoded on different recognizers would differ.
  // The whole utterance then goes in one call with full_utt set: the engine
  // normalises the cepstral mean over the whole utterance, as the model was
  // trained, instead of estimating it as the audio streams in.
  if (ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0 ||
      ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE) < 0 ||
      ps_end_utt(decoder) < 0) {
    throw Error("the speech engine failed to decode the audio");
  }

  // The front end pads the last partial frame with zeros, so the engine's
  // last frame may reach past the samples; a word ends at the last sample.
  const int lastFrame = static_cast<int>((samples.size() - 1) / AudioFile::kFrameSamples);
  std::vector<RecognizedWord> words;
  for (ps_seg_t* segment = ps_seg_iter(decoder); segment != nullptr;
       segment = ps_seg_next(segment)) {
    const char* text = ps_seg_word(segment);
    if (text == nullptr || isFiller(text)) continue;
    int first = 0;
    int last = 0;
    ps_seg_frames(segment, &first, &last);
    first = std::min(first, lastFrame);
    words.push_back({std::string(withoutVariant(text)), first, std::clamp(last, first, lastFrame)});
  }
  return words;
}

}  // namespace vorn
