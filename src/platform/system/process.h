#ifndef VORN_PLATFORM_SYSTEM_PROCESS_H_
#define VORN_PLATFORM_SYSTEM_PROCESS_H_

// What the tool asks of the operating system before it reads its command
// line, so that it behaves the same on every system it ships for.

#include <string>
#include <vector>

namespace vorn {

// Call first thing in main, on the main thread. Afterwards:
// - a reader of standard output or error that goes away shows up as a
//   failed write, which is reported, not as a signal that ends the process
//   without a word;
// - standard output and standard error write exactly the bytes given (no
//   carriage return is added before a newline);
// - the allocator is set up for the process's memory limit, if it has one.
void prepareProcess();

// Call on the main thread, before the threads that allocate a run's large
// buffers exist. Afterwards every allocation of 1 MiB or more is a mapping
// of its own, given back whole when freed, and smaller ones come from the
// heap, which keeps up to 2 MiB free at its top rather than giving it back.
// - glibc otherwise raises the first size each time such a block is freed
//   (up to 32 MiB) and then serves blocks of that size from the thread's
//   heap, where pages that earlier blocks touched stay resident: a decoding
//   state made and freed for every window held 17 MB more on base.en's
//   shape and 32 MB more on small.en's than one set of them.
// - Below 1 MiB are the whisper engine's buffers of a vocabulary's size,
//   which its sampling makes and frees several times per beam and token:
//   as mappings of their own each was mapped, faulted in page by page and
//   unmapped again, and a 10-minute recording spent more time in the
//   kernel than in its attention.
// Nothing on systems whose allocator keeps no such thresholds.
void mapLargeAllocationsApart();

// The command-line arguments, the program's name first, in UTF-8 whatever
// the system hands over: on Linux the bytes of `argv` as they are; on
// Windows the arguments as the system holds them (UTF-16), so that a file
// name in any script survives, which `argv`'s code-page form may not.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_PROCESS_H_
