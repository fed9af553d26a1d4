#include "platform/system/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

namespace vorn {
namespace {

FileKind kindOfMode(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return FileKind::kRegular;
    case S_IFDIR: return FileKind::kDirectory;
    case S_IFIFO: return FileKind::kNamedPipe;
    case S_IFSOCK: return FileKind::kSocket;
    case S_IFCHR:
    case S_IFBLK: return FileKind::kDevice;
    default: return FileKind::kOther;
  }
}

}  // namespace

PathStatus statusOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {.error = errno};
  return {.kind = kindOfMode(info.st_mode)};
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a pipe or a terminal returns at once instead of
  // waiting for the other end; the kind then refuses it before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {.error = errno};
  SmallFile file;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    file.error = errno;
  } else if ((file.kind = kindOfMode(info.st_mode)) != FileKind::kRegular) {
    // Nothing to read.
  } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    file.tooLarge = true;
  } else {
    // The size can change while reading: read until the end, but never
    // more than one byte past the limit.
    file.bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < file.bytes.size()) {
      const ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        file.error = errno;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    file.bytes.resize(got);
    if (got > maxBytes) file.tooLarge = true;
    if (file.tooLarge || file.error != 0) file.bytes.clear();
  }
  ::close(fd);
  return file;
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> cwd(PATH_MAX);
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  std::string absolute(cwd.data());
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}

}  // namespace vorn
