#ifndef VORN_PLATFORM_SYSTEM_SHARED_LIBRARY_H_
#define VORN_PLATFORM_SYSTEM_SHARED_LIBRARY_H_

// A library of the tool's own, loaded while it runs rather than at start,
// so that what it needs of the machine (a GPU's driver) is needed only when
// it is used.

#include <filesystem>
#include <memory>
#include <string>

namespace vorn {

class SharedLibrary {
 public:
  // Loads the library at `path`, resolving all its symbols now, and with
  // its symbols kept to itself. Returns null, with a one-line reason in
  // `*problem`, when the file is missing or cannot be loaded, for instance
  // because a library it needs is not on the machine.
  static std::unique_ptr<SharedLibrary> open(const std::filesystem::path& path,
                                             std::string* problem);

  // The library stays loaded for the rest of the process: the code in it may
  // have started threads or registered exit handlers that outlive this
  // object, and unloading it under them would end the process.
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of the exported symbol `name`, or null.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_SHARED_LIBRARY_H_
