#include "platform/system/exit_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/system/exit_guard_lines.h"

namespace vorn {
namespace {

// Everything the handler needs, made up front: when it runs, memory may be
// exhausted.
struct GuardState {
  pthread_t mainThread;
  int errorFd;
  ExitGuardLines lines;
};

// Set once, before any other thread exists, and kept for the rest of the
// process: the handler may run at its very end. The handler reads it here,
// not through on_exit's argument, which keeps the state where leak checkers
// see it (on_exit stores its pointer in a form they cannot read).
std::atomic<const GuardState*> guard{nullptr};

void writeFully(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

void onExit(int status, void*) {
  const GuardState* state = guard.load(std::memory_order_acquire);
  if (pthread_equal(pthread_self(), state->mainThread)) return;
  // on_exit sees the value passed to exit, not the status it becomes.
  writeFully(state->errorFd, state->lines.forStatus(status));
  ::_exit(1);
}

}  // namespace

std::FILE* installExitGuard(const std::string& subject) {
  auto* state = new GuardState{pthread_self(), STDERR_FILENO, ExitGuardLines(subject)};
  std::FILE* errors = stderr;
  if (!kExitGuardKeepsStandardError) {
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    if (stream != nullptr && null >= 0 && ::dup2(null, STDERR_FILENO) >= 0) {
      // Unbuffered like stderr: each line the tool writes goes out whole at
      // once, also when the process ends through exit() right after.
      std::setvbuf(stream, nullptr, _IONBF, 0);
      errors = stream;
      state->errorFd = saved;
    } else if (stream != nullptr) {
      std::fclose(stream);
    } else if (saved >= 0) {
      ::close(saved);
    }
    if (null >= 0) ::close(null);
  }
  guard.store(state, std::memory_order_release);
  ::on_exit(onExit, nullptr);
  return errors;
}

}  // namespace vorn
