#ifndef VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_
#define VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_

// Paths are UTF-8 on every system (on Linux, the bytes as given); on Windows
// they are turned into the system's UTF-16 form, so any character works.

#include <cstddef>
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

// A small file the user names, read whole. Only a regular file is read: a
// folder, a named pipe, a device or a socket is reported by its kind without
// reading anything, and opening one never waits (a pipe with no writer, a
// terminal), so a hostile path cannot hang the caller. A file of more than
// `maxBytes` is reported as too large, and at most `maxBytes` + 1 bytes are
// ever read, whatever the file claims or becomes meanwhile.
struct SmallFile {
  int error = 0;  // the errno value when it could not be opened or read; then nothing else holds
  FileKind kind = FileKind::kRegular;  // anything else: nothing was read
  bool tooLarge = false;               // more than maxBytes: nothing was kept
  std::string bytes{};                 // the contents otherwise
};
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes);

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_FILE_SYSTEM_H_
