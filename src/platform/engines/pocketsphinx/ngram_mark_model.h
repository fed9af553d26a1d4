#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_NGRAM_MARK_MODEL_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_NGRAM_MARK_MODEL_H_

// The punctuation model the tool ships, read with pocketsphinx's own n-gram
// library: it reads the ARPA text form and its binary form, and is already
// linked for the engine.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engines/pocketsphinx/sentence_marks.h"

namespace vorn {

class NgramMarkModel : public MarkLanguageModel {
 public:
  // Where the model the project ships (models/punctuation/) is found,
  // relative to a model folder.
  static constexpr std::string_view kFileName = "punctuation/punctuation.lm.bin";

  // What the shipped model takes loaded, resident and in address space
  // alike (8.3 MB measured with bench/mark_settings.cc's one model).
  static constexpr std::uint64_t kLoadedBytes = 9ull << 20;

  // Reads an n-gram model in ARPA or binary form. Throws vorn::Error naming
  // `path` when it is missing or not such a model.
  explicit NgramMarkModel(const std::filesystem::path& path);
  ~NgramMarkModel() override;

  NgramMarkModel(const NgramMarkModel&) = delete;
  NgramMarkModel& operator=(const NgramMarkModel&) = delete;

  int order() const override;
  double logProbability(std::span<const std::string_view> history, std::string_view token) override;

 private:
  struct Library;
  // The library caches the histories it looked up inside the model, so a
  // model serves one thread: each formatter reads its own.
  std::unique_ptr<Library> library_;
  int unknownId_ = -1;  // the unknown word's id, or the library's "none"
  std::vector<int> historyIds_;  // reused, most recent first
};

// The punctuation model file in the first of `modelFolders` that holds one,
// else the path it would have in the first folder (so that the error names
// where it belongs). Empty when there are no folders.
std::filesystem::path punctuationModelPath(const std::vector<std::filesystem::path>& modelFolders);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_NGRAM_MARK_MODEL_H_
