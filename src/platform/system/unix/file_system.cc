#include "platform/system/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace vorn {

PathStatus statusOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {.error = errno};
  switch (info.st_mode & S_IFMT) {
    case S_IFREG: return {.kind = FileKind::kRegular};
    case S_IFDIR: return {.kind = FileKind::kDirectory};
    case S_IFIFO: return {.kind = FileKind::kNamedPipe};
    case S_IFSOCK: return {.kind = FileKind::kSocket};
    case S_IFCHR:
    case S_IFBLK: return {.kind = FileKind::kDevice};
    default: return {.kind = FileKind::kOther};
  }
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
