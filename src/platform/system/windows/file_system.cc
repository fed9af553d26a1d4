#include "platform/system/file_system.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/system/windows/utf16.h"

namespace vorn {
namespace {

int errnoFromWindows(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

bool isAbsolute(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  // "\\server\share", "\\?\C:\..." and a path from the current drive's root.
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

}  // namespace

PathStatus statusOfPath(const std::string& path) {
  const std::wstring wide = utf16FromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {.error = errnoFromWindows(GetLastError())};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {.kind = FileKind::kDirectory};
  // Device names ("NUL", "COM1", "CONIN$") answer like files; only opening
  // one tells it apart from a file on a disk.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {.kind = FileKind::kRegular};
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  switch (type) {
    case FILE_TYPE_DISK: return {.kind = FileKind::kRegular};
    case FILE_TYPE_PIPE: return {.kind = FileKind::kNamedPipe};
    case FILE_TYPE_CHAR: return {.kind = FileKind::kDevice};
    default: return {.kind = FileKind::kOther};
  }
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes) {
  // The kind first, from the attributes and the handle's type, as
  // statusOfPath tells them: a pipe or a console is never read.
  const PathStatus status = statusOfPath(path);
  if (status.error != 0) return {.error = status.error};
  if (status.kind != FileKind::kRegular) return {.kind = status.kind};
  const std::wstring wide = utf16FromUtf8(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {.error = errnoFromWindows(GetLastError())};
  SmallFile file;
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    file.kind = FileKind::kOther;
  } else if (!GetFileSizeEx(handle, &size)) {
    file.error = errnoFromWindows(GetLastError());
  } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    file.tooLarge = true;
  } else {
    file.bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < file.bytes.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(file.bytes.size() - got, 1 << 20));
      if (!ReadFile(handle, file.bytes.data() + got, want, &n, nullptr)) {
        file.error = errnoFromWindows(GetLastError());
        break;
      }
      if (n == 0) break;
      got += n;
    }
    file.bytes.resize(got);
    if (got > maxBytes) file.tooLarge = true;
    if (file.tooLarge || file.error != 0) file.bytes.clear();
  }
  CloseHandle(handle);
  return file;
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || isAbsolute(path)) return path;
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return path;
  std::wstring directory(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, directory.data());
  if (length == 0 || length >= size) return path;
  directory.resize(length);
  std::string absolute = utf8FromUtf16(directory);
  if (absolute.back() != '\\' && absolute.back() != '/') absolute += '\\';
  return absolute + path;
}

}  // namespace vorn
