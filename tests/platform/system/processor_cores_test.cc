/*
 * Checks how the CPU quota of Linux control groups is read and how it limits the core count. The
 * table test writes imitation proc and sys files below a temporary root and passes that root to
 * linuxCgroupCpuQuota, so it needs no rights and no real groups. The last test makes a real group,
 * moves a forked child into it and gets the child's usableProcessorCores() back as its exit
 * status; it skips itself where no such group can be made.
 */
#include "platform/system/processor_cores.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace vorn {
namespace {

#if defined(__linux__)

namespace fs = std::filesystem;

struct QuotaCase {
  std::string name;
  // Path to content. A file left out is missing for the reader as well, and an empty map stands
  // for a system without control groups.
  std::map<std::string, std::string> files;  // below the fake root
  // Quota divided by period, in CPUs: 150000 over 100000 is 1.5. No value means no limit. The
  // numbers in the table are exact in binary, so comparing them with equality holds.
  std::optional<double> quota;
};

// The first "/" is the root of the mount within the hierarchy and the next path is where it is
// mounted. A group "/job" is therefore looked up in /sys/fs/cgroup/job.
const char kV2Mount[] = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Version 1 mounts each controller set on its own, so the reader has to pick the mount that lists
// cpu, and pair it with the line of proc/self/cgroup that lists cpu.
const char kV1Mounts[] =
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

class CgroupCpuQuotaTest : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupCpuQuotaTest, ReadsTheTightestQuotaOfTheProcessGroups) {
  const QuotaCase& c = GetParam();
  const testing::TempDir root;
  for (const auto& [name, text] : c.files) {
    fs::create_directories(fs::path(root.path() + "/" + name).parent_path());
    root.write(name, text);
  }
  // With 400000 for /a/b and 150000 for /a, both per 100000, the result is the smaller of 4.0 and
  // 1.5.
  EXPECT_EQ(linuxCgroupCpuQuota(root.path()), c.quota);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CgroupCpuQuotaTest,
    ::testing::Values(
        QuotaCase{"V2TwoCpus",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kV2Mount},
                   {"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
                  2.0},
        QuotaCase{"V2NoQuota",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", kV2Mount},
                   {"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
                  std::nullopt},
        // systemd's CPUQuota on a slice holds for every service below it
        QuotaCase{"V2TheParentsIsTighter",
                  {{"proc/self/cgroup", "0::/a/b\n"},
                   {"proc/self/mountinfo", kV2Mount},
                   {"sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
                   {"sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
                  1.5},
        // in a container the mount's root is the container's own group,
        // and the path the kernel gives lies outside it
        QuotaCase{"V2InAContainer",
                  {{"proc/self/cgroup", "0::/../host/job\n"},
                   {"proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
                   {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
                  1.0},
        // a mount point with a space, as the kernel escapes it
        QuotaCase{"V2EscapedMountPoint",
                  {{"proc/self/cgroup", "0::/job\n"},
                   {"proc/self/mountinfo", "30 23 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n"},
                   {"sys/fs/my cgroup/job/cpu.max", "300000 100000\n"}},
                  3.0},
        QuotaCase{"V1OneCpu",
                  {{"proc/self/cgroup", "4:memory:/x\n3:cpu,cpuacct:/job\n0::/\n"},
                   {"proc/self/mountinfo", kV1Mounts},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "50000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "50000\n"}},
                  1.0},
        QuotaCase{"V1Unlimited",
                  {{"proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
                   {"proc/self/mountinfo", kV1Mounts},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        // the memory controller's group is not the cpu one's
        QuotaCase{"V1OnlyTheCpuController",
                  {{"proc/self/cgroup", "4:memory:/job\n3:cpu,cpuacct:/\n"},
                   {"proc/self/mountinfo", kV1Mounts},
                   {"sys/fs/cgroup/memory/job/cpu.cfs_quota_us", "100000\n"},
                   {"sys/fs/cgroup/memory/job/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        QuotaCase{"Garbage",
                  {{"proc/self/cgroup", "0::/job\nnonsense\n"},
                   {"proc/self/mountinfo", "nonsense - \n" + std::string(kV2Mount)},
                   {"sys/fs/cgroup/job/cpu.max", "lots 0\n"}},
                  std::nullopt},
        QuotaCase{"NoControlGroups", {}, std::nullopt}),
    testing::CaseName());

// A child moved into a real group with a quota of 1 CPU, then 2, counts 1
// core, then 2 (where its affinity allows 2). Needs root and a cgroup v1 cpu
// hierarchy or v2 with the cpu controller.
TEST(UsableProcessorCoresTest, CountsARealGroupsQuota) {
  // The forked child inherits this affinity, so it bounds the count expected at the end.
  cpu_set_t affinity;
  CPU_ZERO(&affinity);
  ASSERT_EQ(::sched_getaffinity(0, sizeof affinity, &affinity), 0);
  for (const int cpus : {1, 2}) {
    SCOPED_TRACE(std::to_string(cpus) + " CPUs");
    // For a period of 100000, so 1 CPU is 100000 and 2 CPUs are 200000.
    const std::string quota = std::to_string(cpus * 100000);
    // Tries the mounts in turn and gives the first new group that accepts a quota, or an empty
    // string when none does.
    const std::string group = [&] {
      for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup"}) {
        // Only a control group file system: a hybrid system's /sys/fs/cgroup
        // itself is a tmpfs, where any folder can be made.
        struct statfs system {};
        if (::statfs(mount, &system) != 0 || (system.f_type != 0x63677270 && system.f_type != 0x27e0eb)) {
          continue;
        }
        const std::string folder = std::string(mount) + "/vorn-test-" + std::to_string(::getpid());
        std::error_code error;
        // False without an error when the folder already exists, so a group left by something else
        // is not taken over.
        if (!fs::create_directory(folder, error)) continue;
        // Both versions' files are tried. The kernel provides a group's files itself and lets no
        // others be created, so the streams for the version not in use fail to open.
        std::ofstream(folder + "/cpu.cfs_period_us") << "100000";
        std::ofstream v1(folder + "/cpu.cfs_quota_us");
        v1 << quota;
        // The stream buffers what it is given, so a refusal by the kernel shows in good() only
        // after the flush.
        v1.flush();
        std::ofstream v2(folder + "/cpu.max");
        v2 << quota << " 100000";
        v2.flush();
        if (v1.good() || v2.good()) return folder;
        // Removes just the folder: a control group goes away as one directory, and its files
        // cannot be deleted one by one.
        fs::remove(folder, error);
      }
      return std::string();
    }();
    if (group.empty()) GTEST_SKIP() << "no control group with a CPU quota can be made here";
    // A child joins the group so that the test process itself stays outside the quota.
    const pid_t child = ::fork();
    if (child == 0) {
      // The temporary stream closes at the end of this statement, so the move is written before
      // the cores are counted. _exit then skips the exit handlers inherited from the test program;
      // a status carries only 8 bits, ample for the 1 or 2 expected.
      std::ofstream(group + "/cgroup.procs") << ::getpid() << "\n";
      ::_exit(usableProcessorCores());
    }
    int status = 0;
    // Waiting comes before the removal, since a group that still holds a process cannot be
    // removed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::error_code error;
    // Done before the status is checked, so a failed check does not leave the group behind.
    fs::remove(group, error);
    ASSERT_TRUE(WIFEXITED(status));
    // With a quota of 2 but an affinity of a single core, the expected count is 1.
    EXPECT_EQ(WEXITSTATUS(status), std::min(cpus, CPU_COUNT(&affinity)));
  }
}

#endif

}  // namespace
}  // namespace vorn
