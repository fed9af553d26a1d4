#ifndef VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_
#define VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_

#include <filesystem>
#include <optional>

namespace vorn {

// How many logical processors this process may use: the ones its affinity
// allows (Linux: sched_getaffinity, so `taskset` and a cpuset count; Windows:
// the process's affinity mask), else every one the system reports; on Linux
// also at most its control groups' CPU quota, rounded up, so that a
// container limited to 2 CPUs on a 64-core host (docker --cpus=2, a
// Kubernetes limit, systemd's CPUQuota) counts 2, not 64. At least 1.
int usableProcessorCores();

#if defined(__linux__)
// The CPU quota of the calling process's control groups, in cores (2.5 for
// 250 ms of CPU time each 100 ms): the smallest quota set on its group or on
// any group above it, in cgroup v2 (`cpu.max`) and in v1's cpu controller
// (`cpu.cfs_quota_us` over `cpu.cfs_period_us`) alike. The groups are found
// from /proc/self/cgroup and /proc/self/mountinfo, read below `root` (the
// system's is "/"), so that a container, whose mount's root is its own
// group, reads its own limit. Nothing when no quota is set or none can be
// read.
std::optional<double> linuxCgroupCpuQuota(const std::filesystem::path& root);
#endif

}  // namespace vorn

#endif  // VORN_PLATFORM_SYSTEM_PROCESSOR_CORES_H_
