#ifndef VORN_PLATFORM_SYSTEM_PATH_TEXT_H_
#define VORN_PLATFORM_SYSTEM_PATH_TEXT_H_

#include <filesystem>
#include <string>

namespace vorn {

// `path` as UTF-8 text: what the tool shows in its messages, and what the C
// library's fopen() and the engines' loaders, which take paths as char
// strings, open. On Linux that is the path's bytes as they are; on Windows,
// whose paths are UTF-16, their UTF-8 form, which those functions read
// because the tool's manifest makes UTF-8 the process's ANSI code page.
// (path::string() there would give the code page of the machine's
// language instead, and lose every character outside it.)
inline std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path that `text` (UTF-8, as pathText gives) names.
inline std::filesystem::path pathFromText(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_PATH_TEXT_H_
