#ifndef VORN_PLATFORM_SYSTEM_EXIT_GUARD_LINES_H_
#define VORN_PLATFORM_SYSTEM_EXIT_GUARD_LINES_H_

// What every system's exit guard shares (exit_guard.h says what it does).

#include <string>

namespace vorn {

// Sanitizer builds keep standard error as it is, so that their reports stay
// visible.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kExitGuardKeepsStandardError = true;
#else
inline constexpr bool kExitGuardKeepsStandardError = false;
#endif

// The guard's two lines about `subject`, made when it is installed: when one
// is written, memory may be exhausted.
class ExitGuardLines {
 public:
  explicit ExitGuardLines(const std::string& subject)
      : outOfMemory_("Error: memory ran out while transcribing " + subject + "\n"),
        stopped_("Error: the speech engine stopped while transcribing " + subject + "\n") {}

  // The line for exit(`status`): the engine's allocator gives up with
  // exit(-1), its only exit whose status is 255.
  const std::string& forStatus(int status) const noexcept {
    return (status & 0xff) == 255 ? outOfMemory_ : stopped_;
  }

 private:
  std::string outOfMemory_;
  std::string stopped_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_EXIT_GUARD_LINES_H_
