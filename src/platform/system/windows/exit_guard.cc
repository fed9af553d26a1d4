#include "platform/system/exit_guard.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/system/exit_guard_lines.h"

// Windows's C library tells its exit handlers nothing of the status, which
// says which of the engine's exits happened. The tool is linked with
// -Wl,--wrap=exit (CMakeLists.txt), so every call to exit() in the program
// and its static libraries comes here first, status in hand.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status);

namespace vorn {
namespace {

// Everything the guard needs, made up front: when it runs, memory may be
// exhausted.
struct GuardState {
  DWORD mainThread;
  int errorFd;
  ExitGuardLines lines;
};

// Set once, before any other thread exists, and kept for the rest of the
// process; read by whichever thread calls exit().
std::atomic<const GuardState*> guard{nullptr};

void writeFully(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const int count = _write(fd, text.data() + written, static_cast<unsigned>(text.size() - written));
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace
}  // namespace vorn

extern "C" void __wrap_exit(int status) {
  const vorn::GuardState* state = vorn::guard.load(std::memory_order_acquire);
  if (state != nullptr && GetCurrentThreadId() != state->mainThread) {
    vorn::writeFully(state->errorFd, state->lines.forStatus(status));
    _exit(1);
  }
  __real_exit(status);
}

namespace vorn {

std::FILE* installExitGuard(const std::string& subject) {
  auto* state = new GuardState{GetCurrentThreadId(), _fileno(stderr), ExitGuardLines(subject)};
  std::FILE* errors = stderr;
  if (!kExitGuardKeepsStandardError) {
    const int saved = _dup(_fileno(stderr));
    const int null = _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    std::FILE* stream = saved >= 0 ? _fdopen(saved, "wb") : nullptr;
    if (stream != nullptr && null >= 0 && _dup2(null, _fileno(stderr)) == 0) {
      _setmode(saved, _O_BINARY);
      // Unbuffered like stderr: each line the tool writes goes out whole at
      // once, also when the process ends through exit() right after.
      std::setvbuf(stream, nullptr, _IONBF, 0);
      errors = stream;
      state->errorFd = saved;
    } else if (stream != nullptr) {
      std::fclose(stream);
    } else if (saved >= 0) {
      _close(saved);
    }
    if (null >= 0) _close(null);
  }
  guard.store(state, std::memory_order_release);
  return errors;
}

}  // namespace vorn
