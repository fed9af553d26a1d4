/*
 * Decodes through a preferred recognizer until it throws, while being made or in use, then
 * switches to the fallback for good.
 */
#include "platform/engines/fallback_recognizer.h"

#include <utility>

namespace vorn {

FallbackRecognizer::FallbackRecognizer(const Maker& preferred, Maker fallback)
    : makeFallback_(std::move(fallback)) {
  try {
    preferred_ = preferred();
  } catch (...) {
    preferred_.reset();
  }
  // Also covers a preferred maker that returns null without throwing.
  if (!preferred_) fallback_ = makeFallback_();
}

std::vector<RecognizedWord> FallbackRecognizer::recognize(std::span<const float> samples) {
  if (preferred_) {
    try {
      return preferred_->recognize(samples);
    } catch (...) {
      preferred_.reset();
      fallback_ = makeFallback_();
    }
  }
  return fallback_->recognize(samples);
}

}  // namespace vorn
