#ifndef VORN_PLATFORM_ENGINES_FALLBACK_RECOGNIZER_H_
#define VORN_PLATFORM_ENGINES_FALLBACK_RECOGNIZER_H_

// A recognizer that tries a preferred way first (the whisper engine on a
// GPU) and gives way to a sure one (the same engine on the CPU) when the
// preferred one fails, so that a driver's or a device's failure costs time,
// never the transcript.

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/engines/utterance_recognizer.h"

namespace vorn {

class FallbackRecognizer : public UtteranceRecognizer {
 public:
  using Maker = std::function<std::unique_ptr<UtteranceRecognizer>()>;

  // Makes the preferred recognizer now. If making it throws (vorn::Error or
  // anything else), makes the fallback instead; an exception from that
  // propagates.
  FallbackRecognizer(const Maker& preferred, Maker fallback);

  // Decodes with the preferred recognizer while it works. When it throws,
  // it is destroyed first (freeing what it holds on its device), and the
  // fallback is made and decodes these samples and all later ones; its
  // exceptions propagate.
  std::vector<RecognizedWord> recognize(std::span<const float> samples) override;

  // Whether the preferred recognizer is still the one decoding.
  bool preferredInUse() const { return preferred_ != nullptr; }

 private:
  std::unique_ptr<UtteranceRecognizer> preferred_;
  Maker makeFallback_;
  std::unique_ptr<UtteranceRecognizer> fallback_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_FALLBACK_RECOGNIZER_H_
