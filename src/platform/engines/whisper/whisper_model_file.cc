/*
 * Walks a ggml whisper model file from front to back, header, mel filters, vocabulary, then
 * tensors, and throws an Error at the first thing out of place. The header's dimensions decide
 * which tensors must follow, so they are bounded before the tensor list is built from them. Filter
 * and weight values are stepped over without being looked at. A header-only read stops before the
 * filters.
 */
#include "platform/engines/whisper/whisper_model_file.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <ggml.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "text/utf8.h"
#include "platform/system/path_text.h"

namespace vorn {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr std::int32_t kFftBins = 201;        // 1 + 400 / 2: whisper's window
// Bounds well beyond every published model (large: width 1280, 32 layers,
// 20 heads), so that a damaged header cannot ask for absurd allocations.
constexpr std::int32_t kMaxState = 4096;
constexpr std::int32_t kMaxLayers = 64;
constexpr std::int32_t kMaxHeads = 64;
constexpr std::int32_t kMaxAudioContext = 1500;  // 30 s of 20 ms positions
constexpr std::int32_t kMaxTextContext = 448;
constexpr std::uint32_t kMaxTokenBytes = 1024;
constexpr std::int32_t kMaxNameBytes = 256;

// shape[0] is the row length, along which quantized blocks run; dimensions a tensor does not have
// are 1.
struct ExpectedTensor {
  ggml_type type;
  std::int64_t shape[3];
};

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct CloseFile {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Moves forward through a file it does not own. offset_ has to match the file position, so every
// read or seek must go through bytes or skip. The path is held by reference and must outlive the
// reader.
class Reader {
 public:
  Reader(std::FILE* file, std::int64_t size, const std::filesystem::path& path)
      : file_(file), size_(size), path_(path) {}

  template <typename T>
  T read(const char* what) {
    // Takes the bytes as they lie in the file, so T must be a plain value type in the machine's
    // own byte order.
    T value{};
    bytes(&value, sizeof value, what);
    return value;
  }

  void bytes(void* out, std::size_t count, const char* what) {
    if (std::fread(out, 1, count, file_) != count) fail(std::string("it ends inside ") + what);
    offset_ += static_cast<std::int64_t>(count);
  }

  void skip(std::int64_t count, const char* what) {
    // Seeking past the end of a regular file succeeds, so a cut-off weight block would go
    // unnoticed without this test. Comparing with what is left, instead of adding count to the
    // offset, cannot overflow.
    if (count < 0 || count > size_ - offset_) fail(std::string("it ends inside ") + what);
    if (::fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0) fail("it cannot be read");
    offset_ += count;
  }

  bool atEnd() const noexcept { return offset_ == size_; }

  [[noreturn]] void fail(const std::string& problem) const {
    throw Error("the whisper model " + printableInLine(pathText(path_)) +
                " cannot be used: " + problem);
  }

 private:
  std::FILE* file_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
  const std::filesystem::path& path_;
};

// The tensors whisper.cpp creates for a model of these dimensions, by name:
// the same list, types and shapes as its loader.
std::map<std::string, ExpectedTensor> expectedTensors(const WhisperModelInfo& m) {
  const auto wtype = static_cast<ggml_type>(m.weightType);
  // Convolution kernels are never quantized: a q4_0 model keeps them in f16, and only an f32 model
  // has them in f32.
  const ggml_type conv = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
  const std::int64_t n = m.state;
  std::map<std::string, ExpectedTensor> tensors;
  auto add = [&](std::string name, ggml_type type, std::int64_t a, std::int64_t b = 1,
                 std::int64_t c = 1) { tensors[std::move(name)] = {type, {a, b, c}}; };

  add("encoder.positional_embedding", GGML_TYPE_F32, n, m.audioContext);
  add("encoder.conv1.weight", conv, 3, m.mels, n);
  // The bias is 1 by n, not n: a file that stores it as a single row of n is refused.
  add("encoder.conv1.bias", GGML_TYPE_F32, 1, n);
  add("encoder.conv2.weight", conv, 3, n, n);
  add("encoder.conv2.bias", GGML_TYPE_F32, 1, n);
  add("encoder.ln_post.weight", GGML_TYPE_F32, n);
  add("encoder.ln_post.bias", GGML_TYPE_F32, n);
  // One attention block: query, key (no bias), value, out.
  auto attention = [&](const std::string& prefix) {
    // The norm's name joins with an underscore, the others with a dot:
    // "encoder.blocks.0.attn_ln.weight" but "encoder.blocks.0.attn.query.weight".
    add(prefix + "_ln.weight", GGML_TYPE_F32, n);
    add(prefix + "_ln.bias", GGML_TYPE_F32, n);
    add(prefix + ".query.weight", wtype, n, n);
    add(prefix + ".query.bias", GGML_TYPE_F32, n);
    add(prefix + ".key.weight", wtype, n, n);
    add(prefix + ".value.weight", wtype, n, n);
    add(prefix + ".value.bias", GGML_TYPE_F32, n);
    add(prefix + ".out.weight", wtype, n, n);
    add(prefix + ".out.bias", GGML_TYPE_F32, n);
  };
  auto mlp = [&](const std::string& prefix) {
    add(prefix + ".mlp_ln.weight", GGML_TYPE_F32, n);
    add(prefix + ".mlp_ln.bias", GGML_TYPE_F32, n);
    // The block widens to four times the width and comes back: 384 to 1536 to 384.
    add(prefix + ".mlp.0.weight", wtype, n, 4 * n);
    add(prefix + ".mlp.0.bias", GGML_TYPE_F32, 4 * n);
    add(prefix + ".mlp.2.weight", wtype, 4 * n, n);
    add(prefix + ".mlp.2.bias", GGML_TYPE_F32, n);
  };
  for (int i = 0; i < m.audioLayers; ++i) {
    const std::string block = "encoder.blocks." + std::to_string(i);
    mlp(block);
    attention(block + ".attn");
  }
  add("decoder.positional_embedding", GGML_TYPE_F32, n, m.textContext);
  add("decoder.token_embedding.weight", wtype, n, m.vocabularySize);
  add("decoder.ln.weight", GGML_TYPE_F32, n);
  add("decoder.ln.bias", GGML_TYPE_F32, n);
  for (int i = 0; i < m.textLayers; ++i) {
    const std::string block = "decoder.blocks." + std::to_string(i);
    mlp(block);
    attention(block + ".attn");
    attention(block + ".cross_attn");
  }
  // An encoder layer adds 15 names, a decoder layer 24, and 11 stand outside the layers: 4 and 4
  // layers make 11 + 60 + 96 = 167.
  return tensors;
}

// Expects a weight type ggml knows, because the block size is looked up by it; readModel settles
// that first.
void checkHeader(const WhisperModelInfo& m, const Reader& reader) {
  auto within = [](std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
  };
  if (!within(m.vocabularySize, 51864, 51866)) reader.fail("its vocabulary size is not whisper's");
  // The head counts are tested against 1 before they divide the width, so a zero never reaches the
  // remainder. A width of 384 with 6 heads passes, at 64 per head; with 7 it fails.
  if (!within(m.state, 1, kMaxState) || !within(m.audioHeads, 1, kMaxHeads) ||
      !within(m.textHeads, 1, kMaxHeads) || m.state % m.audioHeads != 0 ||
      m.state % m.textHeads != 0) {
    reader.fail("its width or attention heads are out of range");
  }
  if (!within(m.audioLayers, 1, kMaxLayers) || !within(m.textLayers, 1, kMaxLayers)) {
    reader.fail("its layer counts are out of range");
  }
  if (!within(m.audioContext, 1, kMaxAudioContext) || !within(m.textContext, 1, kMaxTextContext)) {
    reader.fail("its context lengths are out of range");
  }
  if (m.mels != 80 && m.mels != 128) reader.fail("its mel band count is not whisper's");
  // A q4_0 block holds 32 weights, so a width of 384 fills 12 blocks and one of 400 is refused.
  // Unquantized types have blocks of one and fit any width.
  const auto type = static_cast<ggml_type>(m.weightType);
  // Quantized rows are whole blocks; the width must fill them.
  if (m.state % ggml_blck_size(type) != 0) reader.fail("its weight type does not fit its width");
}

}  // namespace

double WhisperModelInfo::bitsPerWeight() const {
  const auto type = static_cast<ggml_type>(weightType);
  return 8.0 * static_cast<double>(ggml_type_size(type)) / static_cast<double>(ggml_blck_size(type));
}

namespace {

// Both public functions come through here, so a header is judged by the same rules whether or not
// the rest of the file is read.
WhisperModelInfo readModel(const std::filesystem::path& path, bool wholeFile) {
  WhisperModelInfo info;
  info.path = path;
  const std::string shown = printableInLine(pathText(path));

  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(pathText(path).c_str(), "rb"));
  struct stat status {};
  // The size and kind are asked of the open file, not of the path, so they belong to the very file
  // being read even if the path is replaced meanwhile.
  if (!file || ::fstat(::fileno(file.get()), &status) != 0) {
    throw Error("the whisper model " + shown + " cannot be opened");
  }
  if (!S_ISREG(status.st_mode)) {
    throw Error("the whisper model " + shown + " is not a regular file");
  }
  if (status.st_size == 0) throw Error("the whisper model " + shown + " is empty");
  Reader reader(file.get(), static_cast<std::int64_t>(status.st_size), path);

  std::uint32_t magic = 0;
  // The size is tested first so that a file under four bytes is reported as no whisper model, not
  // as one that ends inside its header.
  if (status.st_size < static_cast<off_t>(sizeof magic) ||
      (reader.bytes(&magic, sizeof magic, "the header"), magic != kMagic)) {
    reader.fail("it is not a whisper model");
  }
  // The header's fields carry no tags: the order of these reads is the file's layout and cannot be
  // rearranged.
  info.vocabularySize = reader.read<std::int32_t>("the header");
  info.audioContext = reader.read<std::int32_t>("the header");
  info.state = reader.read<std::int32_t>("the header");
  info.audioHeads = reader.read<std::int32_t>("the header");
  info.audioLayers = reader.read<std::int32_t>("the header");
  info.textContext = reader.read<std::int32_t>("the header");
  if (reader.read<std::int32_t>("the header") != info.state) {
    reader.fail("its encoder and decoder widths differ");
  }
  info.textHeads = reader.read<std::int32_t>("the header");
  info.textLayers = reader.read<std::int32_t>("the header");
  info.mels = reader.read<std::int32_t>("the header");
  // The file type's thousands count the quantization format's version.
  const std::int32_t fileType = reader.read<std::int32_t>("the header") % GGML_QNT_VERSION_FACTOR;
  // ggml aborts the process on a file type it has no weight type for, so
  // only the ones it maps are passed to it: f32, f16, q4_0, q4_1, and q8_0
  // through the newest, q1_0 (4 is the retired "q4_1 with some f16", 5 and
  // 6 were never used).
  const bool known = (fileType >= GGML_FTYPE_ALL_F32 && fileType <= GGML_FTYPE_MOSTLY_Q4_1) ||
                     (fileType >= GGML_FTYPE_MOSTLY_Q8_0 && fileType <= GGML_FTYPE_MOSTLY_Q1_0);
  // A stored 2007 leaves 7, which is q8_0, and passes; 2005 leaves 5 and is refused, as is any
  // negative remainder.
  if (!known) reader.fail("its weight type is unknown");
  const ggml_type weightType = ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(fileType));
  info.weightType = weightType;
  checkHeader(info, reader);
  if (!wholeFile) return info;

  if (reader.read<std::int32_t>("the mel filters") != info.mels ||
      reader.read<std::int32_t>("the mel filters") != kFftBins) {
    reader.fail("its mel filters do not match its header");
  }
  // For 80 mel bands this is 80 * 201 * 4 = 64,320 bytes of floats.
  reader.skip(std::int64_t{info.mels} * kFftBins * 4, "the mel filters");

  const std::int32_t tokens = reader.read<std::int32_t>("the vocabulary");
  // The file may list fewer tokens than the header counts, but not more; this also bounds the loop
  // below.
  if (tokens < 1 || tokens > info.vocabularySize) reader.fail("its vocabulary size is out of range");
  bool hasSpace = false;
  for (std::int32_t i = 0; i < tokens; ++i) {
    const std::uint32_t length = reader.read<std::uint32_t>("the vocabulary");
    if (length > kMaxTokenBytes) reader.fail("its vocabulary is damaged");
    // Only one-byte entries are read, and only until the space turns up. Both branches consume
    // exactly `length` bytes, which keeps the next entry's length in place.
    if (length == 1 && !hasSpace) {
      hasSpace = reader.read<char>("the vocabulary") == ' ';
    } else {
      reader.skip(length, "the vocabulary");
    }
  }
  // whisper.cpp looks the plain space token up by text when it decodes.
  if (!hasSpace) reader.fail("its vocabulary lacks the space token");

  // Serves as a checklist: each tensor found is struck off, so a second one of the same name
  // counts as unexpected, and whatever is left at the end is missing.
  std::map<std::string, ExpectedTensor> expected = expectedTensors(info);
  while (!reader.atEnd()) {
    const auto dimensions = reader.read<std::int32_t>("a tensor header");
    const auto nameLength = reader.read<std::int32_t>("a tensor header");
    const auto type = reader.read<std::int32_t>("a tensor header");
    // The name length is bounded before a string of that size is made, and the dimension count
    // before it indexes shape.
    if (dimensions < 1 || dimensions > 3 || nameLength < 1 || nameLength > kMaxNameBytes ||
        type < 0 || type >= GGML_TYPE_COUNT) {
      reader.fail("a tensor header is damaged");
    }
    std::int64_t shape[3] = {1, 1, 1};
    for (int d = 0; d < dimensions; ++d) shape[d] = reader.read<std::int32_t>("a tensor header");
    std::string name(static_cast<std::size_t>(nameLength), '\0');
    reader.bytes(name.data(), name.size(), "a tensor header");

    const auto found = expected.find(name);
    if (found == expected.end()) {
      reader.fail("it holds an unexpected or repeated tensor " + printableInLine(name));
    }
    // Copied out because the erase below invalidates the iterator.
    const ExpectedTensor want = found->second;
    expected.erase(found);
    // The sizes read from the file are otherwise unbounded; once they equal the expected ones, the
    // multiplication below works on checked numbers.
    if (type != want.type || shape[0] != want.shape[0] || shape[1] != want.shape[1] ||
        shape[2] != want.shape[2]) {
      reader.fail("the tensor " + name + " has the wrong type or shape");
    }
    // A 384 by 384 q4_0 tensor has rows of 12 blocks of 18 bytes, 216 bytes, and so takes 82,944
    // in all.
    const std::int64_t bytes = static_cast<std::int64_t>(ggml_row_size(want.type, shape[0])) *
                               shape[1] * shape[2];
    reader.skip(bytes, "the weights");
  }
  // A file cut exactly between two tensors ends without a read error; only the names left over
  // show it. The one reported is first by name, not by place in the file.
  if (!expected.empty()) {
    reader.fail("it is truncated or incomplete (" + std::to_string(expected.size()) +
                " tensors missing, first " + expected.begin()->first + ")");
  }
  return info;
}

}  // namespace

WhisperModelInfo inspectWhisperModel(const std::filesystem::path& path) {
  return readModel(path, true);
}

// Success says nothing about the vocabulary or the weights; it still throws when the file cannot
// be opened or its header is refused.
WhisperModelInfo readWhisperModelHeader(const std::filesystem::path& path) {
  return readModel(path, false);
}

}  // namespace vorn
