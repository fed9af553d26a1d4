#ifndef VORN_PLATFORM_ENGINES_SETUP_CORE_BUDGET_H_
#define VORN_PLATFORM_ENGINES_SETUP_CORE_BUDGET_H_

// How many cores one run may use. An application that transcribes several
// files at once gives each run its share (four runs on eight cores: two
// each), so that the runs do not all start a thread per core and fight for
// them; the engines then start that many threads (whisper) or decoders (the
// default engine), and no more.

namespace vorn {

// The environment variable an application says it with: a whole number, 1 or
// more. Unset or empty: every core the process may run on.
inline constexpr const char* kCoresVariable = "VORN_CORES";

// The cores for this run, given the variable's value (null when unset) and
// the cores the process may run on (`usable`, at least 1): `usable` when the
// value is null or empty, else the value, at most `usable` (more threads than
// cores only make them wait for each other). Throws vorn::Error, naming the
// variable and the value, when the value is anything but decimal digits that
// make 1 or more.
int coresForRun(const char* value, int usable);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_SETUP_CORE_BUDGET_H_
