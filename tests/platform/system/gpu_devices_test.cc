/*
 * Checks linuxDeviceFolderShowsGpu on imitation device folders, built in a temporary folder from
 * the node names of each row. The nodes are ordinary empty files, so the answer has to come from
 * the names and not from the kind of file. A folder that cannot be read counts as showing a GPU.
 */
#include "platform/system/gpu_devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorn {
namespace {

#if defined(__linux__)

struct DeviceFolderCase {
  std::string name;
  std::vector<std::string> nodes;  // what the folder holds; "x/" a folder
  bool showsGpu;
};

class LinuxDeviceFolderTest : public ::testing::TestWithParam<DeviceFolderCase> {};

TEST_P(LinuxDeviceFolderTest, ShowsAGpuOnlyWhereADriverCouldReachOne) {
  const DeviceFolderCase& c = GetParam();
  const testing::TempDir dev;
  for (const std::string& node : c.nodes) {
    // Makes "dri/" an empty folder, to tell a dri that merely exists from one with a render node.
    if (node.ends_with('/')) {
      std::filesystem::create_directories(dev.path() + "/" + node);
    } else {
      // "dri/card0" needs the folder dri first; for a bare name such as "dxg" the parent is the
      // temporary folder, which already exists.
      std::filesystem::create_directories(std::filesystem::path(dev.path() + "/" + node).parent_path());
      dev.write(node, "");
    }
  }
  EXPECT_EQ(linuxDeviceFolderShowsGpu(dev.path()), c.showsGpu);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LinuxDeviceFolderTest,
    ::testing::Values(
        DeviceFolderCase{"Nothing", {"null", "tty0"}, false},
        // a display without a render node (a plain framebuffer)
        DeviceFolderCase{"CardWithoutRenderNode", {"dri/card0"}, false},
        DeviceFolderCase{"EmptyDri", {"dri/"}, false},
        DeviceFolderCase{"RenderNode", {"dri/card0", "dri/renderD128"}, true},
        DeviceFolderCase{"NvidiaWithoutDrm", {"nvidia0", "nvidiactl"}, true},
        DeviceFolderCase{"Wsl", {"dxg"}, true}),
    testing::CaseName());

TEST(LinuxDeviceFolderTest, LeavesAnUnreadableFolderToTheDrivers) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  const testing::TempDir dev;
  std::filesystem::create_directories(dev.path() + "/dri");
  // Mode 0 forbids listing the folder. The mode is put back at the end so that the folder can be
  // removed.
  ASSERT_EQ(::chmod((dev.path() + "/dri").c_str(), 0), 0);
  EXPECT_TRUE(linuxDeviceFolderShowsGpu(dev.path()));
  ::chmod((dev.path() + "/dri").c_str(), 0700);
}

#endif  // __linux__

}  // namespace
}  // namespace vorn
