#include "platform/system/process.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/system/windows/utf16.h"

namespace vorn {

void prepareProcess() {
  // The C library opens both in text mode, which writes "\r\n" for "\n":
  // the document's line and the error lines must be the same bytes on every
  // system. (A closed pipe already shows up as a failed write on Windows.)
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void mapLargeAllocationsApart() {
  // The Windows heap gives blocks over about half a megabyte their own
  // virtual allocation, and keeps no moving threshold.
}

std::vector<std::string> processArguments(int argc, char** argv) {
  // `argv` holds the arguments in the ANSI code page, where a character
  // outside it has become '?'; the system keeps the line as typed.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromUtf16(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace vorn
