#include "platform/system/scratch_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/system/windows/utf16.h"

namespace vorn {

// Windows has no anonymous file that a library can open by name: the bytes
// go to a file of the user's temporary folder, which the engine opens with
// the C library's fopen (a path in the ANSI code page, which the tool's
// manifest makes UTF-8).
std::unique_ptr<ScratchFile> ScratchFile::make(std::string_view contents) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  if (GetTempFileNameW(folder, L"vrn", 0, name) == 0) return nullptr;
  std::unique_ptr<ScratchFile> file(new ScratchFile(utf8FromUtf16(name), -1));
  HANDLE handle = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::size_t written = 0;
  bool failed = false;
  while (written < contents.size() && !failed) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - written, 1u << 30));
    DWORD count = 0;
    failed = !WriteFile(handle, contents.data() + written, chunk, &count, nullptr) || count == 0;
    written += count;
  }
  CloseHandle(handle);
  if (failed) return nullptr;
  return file;
}

ScratchFile::~ScratchFile() { DeleteFileW(utf16FromUtf8(path_).c_str()); }

}  // namespace vorn
