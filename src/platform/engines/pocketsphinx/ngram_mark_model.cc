#include "platform/engines/pocketsphinx/ngram_mark_model.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <logmath.h>
#include <ngram_model.h>

#include "platform/engines/pocketsphinx/sphinx_log.h"
#include "platform/engines/setup/model_folders.h"
#include "platform/error.h"
#include "platform/system/path_text.h"

namespace vorn {

struct NgramMarkModel::Library {
  // The model uses it but takes no reference to it, and never frees it:
  // freed here, after the model.
  logmath_t* logMath = nullptr;
  ngram_model_t* model = nullptr;

  ~Library() {
    if (model) ngram_model_free(model);
    if (logMath) logmath_free(logMath);
  }
};

NgramMarkModel::NgramMarkModel(const std::filesystem::path& path)
    : library_(std::make_unique<Library>()) {
  silenceSphinxLog();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw Error("the punctuation model is missing: " + pathText(path));
  }
  // The engine's own log base: probabilities to within 0.01%.
  library_->logMath = logmath_init(1.0001, 0, 0);
  if (!library_->logMath) throw Error("out of memory reading the punctuation model");
  library_->model = ngram_model_read(nullptr, pathText(path).c_str(), NGRAM_AUTO, library_->logMath);
  if (!library_->model) throw Error("the punctuation model is damaged: " + pathText(path));
  // The library knows only "<UNK>" as the unknown word, and answers any
  // other word it does not know with no id at all; IRSTLM writes "<unk>".
  unknownId_ = ngram_wid(library_->model, "<unk>");
  if (unknownId_ == NGRAM_INVALID_WID) unknownId_ = ngram_unknown_wid(library_->model);
}

NgramMarkModel::~NgramMarkModel() = default;

int NgramMarkModel::order() const { return ngram_model_get_size(library_->model); }

double NgramMarkModel::logProbability(std::span<const std::string_view> history,
                                      std::string_view token) {
  ngram_model_t* model = library_->model;
  const auto id = [this, model](std::string_view word) {
    const int32 wid = ngram_wid(model, std::string(word).c_str());
    return wid == NGRAM_INVALID_WID ? unknownId_ : wid;
  };
  historyIds_.clear();
  const std::size_t used = std::min<std::size_t>(history.size(), order() - 1);
  for (std::size_t i = 0; i < used; ++i) historyIds_.push_back(id(history[history.size() - 1 - i]));
  int32 usedHistory = 0;
  const int32 logProbability =
      ngram_ng_prob(model, id(token), historyIds_.data(), static_cast<int32>(historyIds_.size()),
                    &usedHistory);
  return logmath_log_to_log10(library_->logMath, logProbability);
}

std::filesystem::path punctuationModelPath(const std::vector<std::filesystem::path>& modelFolders) {
  const std::filesystem::path file(NgramMarkModel::kFileName);
  if (const auto folder = findInModelFolders(modelFolders, {{file, ModelEntry::Kind::kFile}})) {
    return *folder / file;
  }
  return modelFolders.empty() ? std::filesystem::path() : modelFolders.front() / file;
}

}  // namespace vorn
