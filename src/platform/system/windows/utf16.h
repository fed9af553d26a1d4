#ifndef VORN_PLATFORM_SYSTEM_WINDOWS_UTF16_H_
#define VORN_PLATFORM_SYSTEM_WINDOWS_UTF16_H_

// Windows holds text, file names included, in UTF-16; the tool holds it in
// UTF-8. These convert between the two at the system's edge.

#include <string>

namespace vorn {

// A UTF-16 unit that is not part of a pair becomes U+FFFD.
std::string utf8FromUtf16(const std::wstring& text);
// A byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
std::wstring utf16FromUtf8(const std::string& text);

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_WINDOWS_UTF16_H_
