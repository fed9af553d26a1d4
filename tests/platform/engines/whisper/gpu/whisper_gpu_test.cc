#include "platform/engines/whisper/gpu/whisper_gpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engines/whisper/whisper_recognizer.h"
#include "support/random_whisper_model.h"
#include "support/test_support.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RandomWhisperModelConfig;
using testing::TempDir;

// Sets an environment variable for one test (each test is a process of its
// own under ctest) and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Mesa's lavapipe names its device after its rasterizer.
bool isLavapipe(const std::string& deviceName) { return deviceName.rfind("llvmpipe", 0) == 0; }

TEST(WhisperGpuTest, FindsNothingWhereThereIsNoPartOrNoLibrary) {
  TempDir directory;
  const fs::path notALibrary = directory.write("vorn-speech-vulkan.so", "not a library");
  ScopedVariable acceptLavapipe(kWhisperTestCpuDeviceVariable, "1");

  EXPECT_EQ(findWhisperGpu({}), nullptr);
  EXPECT_EQ(findWhisperGpu({directory.path() + "/missing.so"}), nullptr);
  EXPECT_EQ(findWhisperGpu({notALibrary}), nullptr);
}

class WhisperGpuPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (part_.empty()) GTEST_SKIP() << "this build has no GPU part";
  }
  const std::string part_ = testing::whisperGpuPart();
};

TEST_F(WhisperGpuPartTest, AProcessorsDeviceIsNeverChosenByDefault) {
  const std::unique_ptr<WhisperGpu> gpu = findWhisperGpu({part_});
  if (gpu) {
    EXPECT_FALSE(isLavapipe(gpu->deviceName)) << gpu->deviceName;
  }
}

TEST_F(WhisperGpuPartTest, TheApplicationCanKeepWhisperOnTheCpu) {
  ScopedVariable acceptLavapipe(kWhisperTestCpuDeviceVariable, "1");
  ScopedVariable cpu(kWhisperDeviceVariable, "cpu");
  EXPECT_EQ(findWhisperGpu({part_}), nullptr);
}

TEST_F(WhisperGpuPartTest, TheTestSwitchAcceptsLavapipe) {
  ScopedVariable acceptLavapipe(kWhisperTestCpuDeviceVariable, "1");
  const std::unique_ptr<WhisperGpu> gpu = findWhisperGpu({part_});
  ASSERT_NE(gpu, nullptr) << "no Vulkan device at all: is mesa-vulkan-drivers installed?";
  EXPECT_NE(gpu->library, nullptr);
  EXPECT_FALSE(gpu->deviceName.empty());
}

// The whisper engine on lavapipe, Mesa's Vulkan device on the processor,
// which stands in for a GPU here: the same words as on the CPU, each start
// and end within 20 ms. lavapipe is 50 to 100 times slower than the CPU
// path, so each window takes most of a minute.
class WhisperOnVulkanTest : public WhisperGpuPartTest {
 protected:
  void SetUp() override {
    WhisperGpuPartTest::SetUp();
    if (IsSkipped()) return;
    gpu_ = findWhisperGpu({part_});
    ASSERT_NE(gpu_, nullptr) << "no Vulkan device at all: is mesa-vulkan-drivers installed?";
  }

  // The tool with the part beside it and the models of `modelFolder`.
  ProcessResult runTool(const std::string& modelFolder, const std::string& input) {
    const std::string bin = root_.path() + "/bin";
    if (!fs::exists(bin)) {
      fs::create_directories(bin);
      fs::copy_file(testing::toolBinary(), bin + "/vorn-speech");
      fs::copy_file(part_, bin + "/" + fs::path(part_).filename().string());
      fs::create_directory_symlink(modelFolder, bin + "/models");
    }
    ProcessOptions options;
    options.binary = bin + "/vorn-speech";
    return testing::runVornSpeech({"--input", input}, options);
  }

  ScopedVariable acceptLavapipe_{kWhisperTestCpuDeviceVariable, "1"};
  std::unique_ptr<WhisperGpu> gpu_;
  TempDir root_;
};

struct Segment {
  std::string text;
  double start = 0;
  double end = 0;
};

// The document's segments, read by the fields the tool writes in order.
std::vector<Segment> segmentsOf(const std::string& document) {
  std::vector<Segment> segments;
  std::size_t at = 0;
  while ((at = document.find("{\"end\":", at)) != std::string::npos) {
    Segment segment;
    segment.end = std::stod(document.substr(at + 7));
    const std::size_t start = document.find("\"start\":", at);
    segment.start = std::stod(document.substr(start + 8));
    const std::size_t text = document.find("\"text\":\"", start) + 8;
    segment.text = document.substr(text, document.find('"', text) - text);
    segments.push_back(segment);
    at = text;
  }
  return segments;
}

void expectSameWordsWithin20Ms(const std::vector<Segment>& onCpu, const std::vector<Segment>& onGpu) {
  ASSERT_EQ(onGpu.size(), onCpu.size());
  for (std::size_t i = 0; i < onCpu.size(); ++i) {
    EXPECT_EQ(onGpu[i].text, onCpu[i].text) << "word " << i;
    EXPECT_LE(std::abs(onGpu[i].start - onCpu[i].start), 0.0201) << onCpu[i].text;
    EXPECT_LE(std::abs(onGpu[i].end - onCpu[i].end), 0.0201) << onCpu[i].text;
  }
}

// 50 s of the synthetic language in groups with long silences between them:
// two packed windows, every word mapped back to its place in the file.
TEST_F(WhisperOnVulkanTest, TheLongRecordingGivesTheCpusWordsAndTimes) {
  const std::string models = testing::fixture("whisper/synthetic-language");
  const std::string input = models + "/recording.flac";
  const ProcessResult onGpu = runTool(models, input);
  ProcessResult onCpu;
  {
    ScopedVariable cpu(kWhisperDeviceVariable, "cpu");
    onCpu = runTool(models, input);
  }

  ASSERT_EQ(onCpu.status, 0) << onCpu.err;
  ASSERT_EQ(onGpu.status, 0) << onGpu.err;
  EXPECT_EQ(onGpu.err, "");  // nothing of the driver's reaches standard error
  const std::vector<Segment> cpuWords = segmentsOf(onCpu.out);
  ASSERT_GT(cpuWords.size(), 30u) << onCpu.out;
  expectSameWordsWithin20Ms(cpuWords, segmentsOf(onGpu.out));
}

// One short utterance, decoded alone by the recognizer.
TEST_F(WhisperOnVulkanTest, AShortRecordingGivesTheCpusWordsAndTimes) {
  const std::string model = testing::fixture("whisper/synthetic-language/ggml-synthetic-language.bin");
  std::vector<float> samples =
      testing::readAllSamples(testing::fixture("whisper/synthetic-language/recording.flac"));
  samples.resize(6 * AudioFile::kSampleRate);
  const WhisperModelInfo info = inspectWhisperModel(model);

  const std::vector<RecognizedWord> onCpu = WhisperRecognizer(info, "en", 2).recognize(samples);
  const std::vector<RecognizedWord> onGpu =
      WhisperRecognizer(info, "en", 2, {}, {.library = gpu_->library, .gpu = true}).recognize(samples);

  ASSERT_EQ(onGpu.size(), onCpu.size());
  ASSERT_FALSE(onCpu.empty());
  for (std::size_t i = 0; i < onCpu.size(); ++i) {
    EXPECT_EQ(onGpu[i].text, onCpu[i].text);
    EXPECT_LE(std::abs(onGpu[i].firstFrame - onCpu[i].firstFrame), 2) << onCpu[i].text;
    EXPECT_LE(std::abs(onGpu[i].lastFrame - onCpu[i].lastFrame), 2) << onCpu[i].text;
  }
}

// A model that writes a chosen text whatever it hears writes it on the
// device too, token for token.
TEST_F(WhisperOnVulkanTest, AScriptedModelWritesTheSameText) {
  TempDir directory;
  RandomWhisperModelConfig config = RandomWhisperModelConfig::tiny();
  config.script = {"<|0.00|>", " Well", ",", " say", " yes", ".", "<|2.00|>",
                   "<|2.00|>", " Okay", " then", ".", "<|4.00|>"};
  const std::string path = directory.path() + "/ggml-scripted.en.bin";
  testing::writeRandomWhisperModel(path, config);
  std::vector<float> samples = testing::readAllSamples(testing::sourceFile("samples/sense-and-sensibility.flac"));
  samples.resize(5 * AudioFile::kSampleRate);
  const WhisperModelInfo info = inspectWhisperModel(path);
  const WhisperDecoding tokenTimes{.wordTimes = WhisperDecoding::WordTimes::kTokenTimestamps};

  const std::vector<RecognizedWord> onCpu = WhisperRecognizer(info, "en", 2, tokenTimes).recognize(samples);
  const std::vector<RecognizedWord> onGpu =
      WhisperRecognizer(info, "en", 2, tokenTimes, {.library = gpu_->library, .gpu = true})
          .recognize(samples);

  ASSERT_EQ(onCpu.size(), 5u);
  EXPECT_EQ(onGpu, onCpu);
}

// A device that cannot hold the model (here: one that refuses any buffer
// over 1 MB, ggml's own switch) leaves the run on the CPU, with the
// document the CPU gives and nothing on standard error.
TEST_F(WhisperOnVulkanTest, ADeviceWithoutRoomLeavesTheRunOnTheCpu) {
  const std::string models = testing::fixture("whisper/synthetic-language");
  const std::string input = models + "/recording.flac";
  ProcessResult onCpu;
  {
    ScopedVariable cpu(kWhisperDeviceVariable, "cpu");
    onCpu = runTool(models, input);
  }
  ScopedVariable noRoom("GGML_VK_FORCE_MAX_BUFFER_SIZE", "1000000");
  const ProcessResult result = runTool(models, input);

  ASSERT_EQ(onCpu.status, 0) << onCpu.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, onCpu.out);
}

}  // namespace
}  // namespace vorn
