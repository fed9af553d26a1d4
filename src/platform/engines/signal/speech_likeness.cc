#include "platform/engines/signal/speech_likeness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/engines/signal/short_time_spectrum.h"

namespace vorn {
namespace {

constexpr int kBands = 12;
constexpr double kLowHz = 200.0;
constexpr double kHighHz = 5000.0;
constexpr int kLagFrames = 5;            // 50 ms: a phoneme or less
constexpr double kLoudRangeDb = 30.0;    // loud: within this of the loudest frame
constexpr double kSteadyDb = 6.0;        // a frame this far below a neighbour is an onset
constexpr int kSteadyFrames = 2;
constexpr double kChangedDb = 5.0;       // a mean band difference this large is a change
// Chosen on the tuning part of bench/devset and the benchmark's non-speech
// sounds, keeping speech in noise: clean speech measured 0.45 to 0.67, the
// shipped sample 0.38 with white noise 22 dB below it and 0.19 at 10 dB;
// chords, tones, clicks and noise stayed below 0.07. DTMF digits measure
// 0.31 and pass, but the engine finds no words in them.
constexpr double kSpeechRate = 0.15;
// Enough pairs to judge a word said alone: one of 150 ms, about the
// shortest anyone says on its own, gives 7 to 9 pairs of loud frames.
constexpr std::size_t kMinPairs = 7;

// Band edges in transform bins, evenly spaced on the mel scale, so that low
// bands are narrow like the ear's; every band at least three bins wide so
// that noise does not look like change.
std::array<int, kBands + 1> bandEdges() {
  const auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  const auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
  std::array<int, kBands + 1> edges{};
  for (int b = 0; b <= kBands; ++b) {
    const double at = hz(mel(kLowHz) + (mel(kHighHz) - mel(kLowHz)) * b / kBands);
    edges[b] = ShortTimeSpectrum::binOf(at);
    if (b > 0) edges[b] = std::max(edges[b], edges[b - 1] + 3);
  }
  return edges;
}

struct Frame {
  double levelDb;
  std::array<double, kBands> shapeDb;  // band levels minus their mean
};

std::vector<Frame> analyse(std::span<const float> samples) {
  std::vector<Frame> frames;
  if (samples.size() < static_cast<std::size_t>(ShortTimeSpectrum::kWindow)) return frames;
  const std::array<int, kBands + 1> edges = bandEdges();
  ShortTimeSpectrum spectrum;
  spectrum.forEachFrame(samples, [&](std::span<const float> power) {
    Frame frame{};
    double total = 0.0;
    for (int b = 0; b < kBands; ++b) {
      double bandPower = 1e-10;
      for (int k = edges[b]; k < edges[b + 1]; ++k) bandPower += power[k];
      total += bandPower;
      frame.shapeDb[b] = 10.0 * std::log10(bandPower / (edges[b + 1] - edges[b]));
    }
    double meanDb = 0.0;
    for (const double band : frame.shapeDb) meanDb += band / kBands;
    for (double& band : frame.shapeDb) band -= meanDb;
    frame.levelDb = 10.0 * std::log10(total);
    frames.push_back(frame);
  });
  return frames;
}

}  // namespace

double spectralChangeRate(std::span<const float> samples) {
  const std::vector<Frame> frames = analyse(samples);
  if (frames.empty()) return 0.0;
  double loudest = frames.front().levelDb;
  for (const Frame& frame : frames) loudest = std::max(loudest, frame.levelDb);
  // A loud frame, and not one that the window catches half in a sound's
  // onset or release: there a tone or a note smears over every band,
  // which would look like a change of sound.
  const auto loud = [&](std::size_t t) {
    if (frames[t].levelDb < loudest - kLoudRangeDb) return false;
    const std::size_t from = t < kSteadyFrames ? 0 : t - kSteadyFrames;
    const std::size_t to = std::min(frames.size(), t + kSteadyFrames + 1);
    for (std::size_t n = from; n < to; ++n) {
      if (frames[n].levelDb > frames[t].levelDb + kSteadyDb) return false;
    }
    return true;
  };

  std::size_t pairs = 0;
  std::size_t changed = 0;
  for (std::size_t t = kLagFrames; t < frames.size(); ++t) {
    if (!loud(t) || !loud(t - kLagFrames)) continue;
    const Frame& now = frames[t];
    const Frame& before = frames[t - kLagFrames];
    double difference = 0.0;
    for (int b = 0; b < kBands; ++b) difference += std::abs(now.shapeDb[b] - before.shapeDb[b]);
    ++pairs;
    if (difference / kBands >= kChangedDb) ++changed;
  }
  return pairs < kMinPairs ? 0.0 : static_cast<double>(changed) / static_cast<double>(pairs);
}

bool soundsLikeSpeech(std::span<const float> samples) {
  return spectralChangeRate(samples) >= kSpeechRate;
}

}  // namespace vorn
