#ifndef VORN_PLATFORM_SYSTEM_SCRATCH_FILE_H_
#define VORN_PLATFORM_SYSTEM_SCRATCH_FILE_H_

#include <memory>
#include <string>
#include <string_view>

namespace vorn {

// Bytes the process made, readable through a path by a library that opens
// files only by name, while the object lives; they are gone when it is. On
// Linux they live in an anonymous in-memory file and never reach a disk; on
// Windows in a file in the user's temporary folder, deleted with the object.
class ScratchFile {
 public:
  // Nothing when the system refuses (out of memory or disk space).
  static std::unique_ptr<ScratchFile> make(std::string_view contents);
  ~ScratchFile();

  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Where the bytes can be read, in the form the system's C library opens.
  const std::string& path() const noexcept { return path_; }

 private:
  ScratchFile(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

  std::string path_;
  int descriptor_;  // the in-memory file's, on Linux; unused on Windows
};

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_SCRATCH_FILE_H_
