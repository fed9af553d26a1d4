#include "platform/system/scratch_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorn {

std::unique_ptr<ScratchFile> ScratchFile::make(std::string_view contents) {
  const int fd = memfd_create("vorn-scratch", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // The kernel's name for the descriptor opens the same in-memory file.
  std::unique_ptr<ScratchFile> file(new ScratchFile("/proc/self/fd/" + std::to_string(fd), fd));
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t count = ::write(fd, contents.data() + written, contents.size() - written);
    if (count <= 0) return nullptr;
    written += static_cast<std::size_t>(count);
  }
  return file;
}

ScratchFile::~ScratchFile() { ::close(descriptor_); }

}  // namespace vorn
