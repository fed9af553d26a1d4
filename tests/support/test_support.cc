/*
 * Runs the built command-line tool as a child process and hands tests its exit status and output,
 * along with helpers for temporary directories, configured paths and decoded audio. A run sends
 * the child's output to files in a TempDir, waits for the child to end, then reads the files back
 * through slurp before the directory is removed. Files rather than pipes let the parent simply
 * wait, since a child that writes a lot cannot block on a full pipe. Output captured with both
 * streams merged can go on to expectProgressThenDocument, which reports through gtest
 * expectations.
 */
#include "support/test_support.h"

#include "platform/audio/ffmpeg_audio_file.h"
#include "platform/file_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace vorn::testing {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  // A missing or empty file inserts nothing and only sets failbit on `buffer`, so the result is an
  // empty string rather than an error.
  buffer << in.rdbuf();
  return buffer.str();
}

ProcessResult runVornSpeech(const std::vector<std::string>& args, const ProcessOptions& options) {
  TempDir capture;
  const std::string outPath = capture.path() + "/out";
  const std::string errPath = capture.path() + "/err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added, so descriptor 1 must be
  // settled before 2 can become a copy of it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.stdoutPath) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else if (options.stdoutPath->empty()) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    // Without O_CREAT the target has to exist already, as a device does.
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath->c_str(), O_WRONLY, 0);
  }
  if (options.errorIntoOutput) {
    // A duplicate shares one file offset with descriptor 1, so the two streams interleave; opening
    // the same path twice would let them overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }

  // argv and envp hold bare pointers into the strings declared here, which must stay alive and
  // unchanged until posix_spawn returns. `args` is copied because argv needs mutable characters.
  std::vector<char*> argv;
  std::string program = options.binary.empty() ? toolBinary() : options.binary;
  std::vector<std::string> copies(args);
  std::string shell = "/bin/sh";
  std::string limitScript;
  // ulimit -v counts in KiB, so 512 MB becomes 524288. The && keeps the binary from running
  // without a limit when setting it fails.
  if (options.addressSpaceLimitMb) {
    // The limit must be in place before the binary is loaded, so a shell
    // sets it and then becomes the binary ($0 is the binary, "$@" its args).
    limitScript = "ulimit -v " + std::to_string(*options.addressSpaceLimitMb * 1024) +
                  " && exec \"$0\" \"$@\"";
    argv.push_back(shell.data());
    argv.push_back(const_cast<char*>("-c"));
    argv.push_back(limitScript.data());
  }
  argv.push_back(program.data());
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables(options.environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  for (char** inherited = environ; *inherited != nullptr; ++inherited) {
    const std::string_view name(*inherited, std::strcspn(*inherited, "="));
    const bool overridden = std::any_of(variables.begin(), variables.end(), [&](const std::string& v) {
      // The '=' must follow the name directly: PATH is overridden by "PATH=/x" but not by
      // "PATHS=/x". The size check keeps the index in range.
      return v.size() > name.size() && v.starts_with(name) && v[name.size()] == '=';
    });
    if (!overridden) envp.push_back(*inherited);
  }
  envp.push_back(nullptr);

  pid_t pid;
  const std::string& executable = options.addressSpaceLimitMb ? shell : program;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Under a limit this covers only the start of the shell; a binary that the shell cannot run
  // shows up as a nonzero exit status instead.
  if (spawned != 0) throw std::runtime_error("cannot start " + program);

  int wstatus = 0;
  // A signal can interrupt the wait before the child has ended, so it is tried again.
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // The child has ended, so its files are complete, and `capture` still holds them. A stream that
  // was sent elsewhere left no file and reads as empty.
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  return result;
}

std::vector<int> expectProgressThenDocument(const std::string& merged) {
  std::vector<std::string> lines;
  std::istringstream in(merged);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_FALSE(merged.empty() || merged.back() != '\n') << merged;
  EXPECT_GE(lines.size(), 3u) << merged;
  // EXPECT failures do not leave the function, so this return protects the front() and back()
  // calls below. Three lines are the least possible: 0%, 100% and the document.
  if (lines.size() < 3) return {};

  std::vector<int> percents;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The prefix is 10 characters long, so one to three digits and the '%' make 12 to 14. In
    // "Progress: 7%" the first non-digit from index 10 is at 11, the last index.
    const bool wellFormed = line.starts_with("Progress: ") && line.ends_with("%") &&
                            line.size() > 11 && line.size() <= 14 &&
                            line.find_first_not_of("0123456789", 10) == line.size() - 1;
    EXPECT_TRUE(wellFormed) << "line " << i << ": " << line;
    if (!wellFormed) return percents;
    percents.push_back(std::stoi(line.substr(10)));
  }
  EXPECT_EQ(percents.front(), 0) << merged;
  EXPECT_EQ(percents.back(), 100) << merged;
  for (std::size_t i = 1; i < percents.size(); ++i) {
    EXPECT_LT(percents[i - 1], percents[i]) << merged;
  }
  EXPECT_TRUE(lines.back().starts_with("{\"locale\":")) << merged;
  return percents;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
  const std::string path = path_ + "/" + name;
  // The temporary stream is closed at the end of this statement, so the contents are written out
  // before the path is returned.
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

// The build names these places to this file alone, so that the other test
// files compile the same in any checkout (and their compilations are reused).
std::string fixture(const std::string& relativePath) {
  return std::string(VORN_FIXTURES_DIR) + "/" + relativePath;
}

std::string sourceFile(const std::string& relativePath) {
  return std::string(VORN_SOURCE_DIR) + "/" + relativePath;
}

std::string toolBinary() { return VORN_SPEECH_BINARY; }

std::string whisperGpuPart() { return VORN_WHISPER_GPU_PART; }

std::vector<float> readAllSamples(const std::string& path) {
  std::unique_ptr<AudioFile> file = FfmpegAudioFile::open(FileURL::fromPath(path));
  std::vector<float> samples;
  std::vector<float> buffer(AudioFile::kSampleRate);
  // A count of zero ends the loop. Only the first `count` elements are fresh, since a read may
  // fill less than the buffer.
  while (const std::size_t count = file->read(buffer)) {
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return samples;
}

}  // namespace vorn::testing
