#include "platform/file_url.h"

#include "platform/system/file_system.h"

namespace vorn {

FileURL FileURL::fromPath(const std::string& path) { return FileURL(absolutePath(path)); }

bool fileExistsAtPath(const std::string& path) { return statusOfPath(path).error == 0; }

}  // namespace vorn
