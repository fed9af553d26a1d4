#ifndef VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_
#define VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_

// Paths are UTF-8 on every system (on Linux, the bytes as given); on Windows
// they are turned into the system's UTF-16 form, so any character works.

#include <string>

namespace vorn {

enum class FileKind { kRegular, kDirectory, kNamedPipe, kSocket, kDevice, kOther };

// What is at a path, following symbolic links. `error` is 0 when something
// is there, else the errno value that says why nothing can be seen (ENOENT
// for nothing there, EACCES for a folder that may not be searched, ...),
// and `kind` is then meaningless.
struct PathStatus {
  int error = 0;
  FileKind kind = FileKind::kOther;
};
PathStatus statusOfPath(const std::string& path);

// `path` made absolute against the working directory as it is now, by
// joining the two as they are (nothing normalised, nothing re-encoded); an
// absolute path is returned as it is, and so is a relative one when the
// working directory cannot be read.
std::string absolutePath(const std::string& path);

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_
