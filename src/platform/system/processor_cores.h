#ifndef VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_
#define VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_

namespace vorn {

// How many logical processors this process may run on: the ones its
// affinity allows (Linux: sched_getaffinity, so `taskset` and a cpuset
// count; Windows: the process's affinity mask), else every one the system
// reports. At least 1.
int usableProcessorCores();

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_
