/*
 * Assembles the default engine's analyzer from its recognizer, punctuation model and vocabulary.
 * Model paths are settled once, when the analyzer is made; the models themselves are loaded when
 * the lambda given to EngineAnalyzer is called with a recording's traits. Each call pairs a new
 * recognizer with a new NgramMarkModel inside one SentenceFormatter, while the vocabulary's
 * written forms are shared by them all.
 */
#include "platform/engines/pocketsphinx/pocketsphinx_engine.h"

#include <utility>

#include "platform/engines/engine_analyzer.h"
#include "platform/engines/pocketsphinx/ngram_mark_model.h"
#include "platform/engines/pocketsphinx/pocketsphinx_recognizer.h"
#include "platform/engines/pocketsphinx/sentence_formatter.h"
#include "platform/engines/pocketsphinx/telephone_channel.h"
#include "platform/engines/setup/decoder_budget.h"
#include "platform/engines/setup/model_folders.h"
#include "platform/system/path_text.h"

namespace vorn {

std::filesystem::path pocketsphinxModelDirectory(
    const std::vector<std::filesystem::path>& modelFolders) {
  const std::filesystem::path model = "en-us";
  // The three pieces must sit under the same folder: one that has en-us/ with only the dictionary
  // does not count as a match.
  const std::optional<std::filesystem::path> folder = findInModelFolders(
      modelFolders, {
                        {model / PocketsphinxRecognizer::kAcousticModel, ModelEntry::Kind::kFolder},
                        {model / PocketsphinxRecognizer::kLanguageModel, ModelEntry::Kind::kFile},
                        {model / PocketsphinxRecognizer::kDictionary, ModelEntry::Kind::kFile},
                    });
  // The search yields the parent folder, so "models" becomes "models/en-us"; the fallback already
  // names the model's own folder.
  return folder ? *folder / model : std::filesystem::path(PocketsphinxRecognizer::kModelDirectory);
}

namespace {

// Each decoder loads its own recognizer and punctuation model.
constexpr DecoderCost kDecoderCost{
    .residentBytes = PocketsphinxRecognizer::kCost.residentBytes + NgramMarkModel::kLoadedBytes,
    .addressBytes = PocketsphinxRecognizer::kCost.addressBytes + NgramMarkModel::kLoadedBytes};

}  // namespace

std::unique_ptr<SpeechAnalyzer> makePocketsphinxAnalyzer(
    std::shared_ptr<SpeechTranscriber> transcriber,
    const std::vector<std::filesystem::path>& modelFolders, int decoders,
    std::vector<std::string> vocabulary) {
  // Must come before the vocabulary is moved into the recognizer factory below, which leaves
  // nothing to read here. Without a vocabulary the formatters get a null pointer.
  auto forms = vocabulary.empty()
                   ? nullptr
                   : std::make_shared<const VocabularyForms>(vocabularyForms(vocabulary));
  // A missing model file does not fail here: the error is thrown from the lambda, when a
  // recognizer or NgramMarkModel is built.
  return std::make_unique<EngineAnalyzer>(
      std::move(transcriber),
      [recognizer = PocketsphinxRecognizer::factory(
           pathText(pocketsphinxModelDirectory(modelFolders)),
           telephoneTransformPath(modelFolders), std::move(vocabulary)),
       punctuation = punctuationModelPath(modelFolders),
       forms = std::move(forms)](const AudioTraits& traits) {
        // The engine writes bare lower-case words, and the vocabulary's
        // words as the vocabulary writes them.
        return std::make_unique<SentenceFormatter>(recognizer(traits),
                                                   std::make_unique<NgramMarkModel>(punctuation),
                                                   MarkDecodingOptions{}, forms);
      },
      EngineAnalyzer::Options{
          .decoders = decodersThatFit(decoders, kDecoderCost, measureMemoryRoom()),
          // The telephone model is chosen by the speech's bandwidth.
          .measureBandwidth = true,
      });
}

}  // namespace vorn
