#include "platform/system/shared_library.h"

#include <dlfcn.h>

namespace vorn {

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path,
                                                   std::string* problem) {
  // RTLD_LOCAL: the library's copies of ggml and the C++ runtime must not
  // stand in for anything else in the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    *problem = reason != nullptr ? reason : "cannot load " + path.string();
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace vorn
