/*
 * Checks statusOfPath on real entries in a temporary folder, and absolutePath, which puts the
 * working folder in front of a relative path.
 */
#include "platform/system/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace vorn {
namespace {

TEST(StatusOfPathTest, TellsWhatIsThere) {
  const testing::TempDir dir;
  const std::string file = dir.write("Ærø – 録音.flac", "x");
  const std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = dir.path() + "/dangling";
  // The target does not exist, so the ENOENT expected below shows that a link is followed to what
  // it names.
  ASSERT_EQ(::symlink("nothing-here", link.c_str()), 0);

  EXPECT_EQ(statusOfPath(file).error, 0);
  EXPECT_EQ(statusOfPath(file).kind, FileKind::kRegular);
  EXPECT_EQ(statusOfPath(dir.path()).kind, FileKind::kDirectory);
  EXPECT_EQ(statusOfPath(pipe).kind, FileKind::kNamedPipe);
  EXPECT_EQ(statusOfPath("/dev/null").kind, FileKind::kDevice);
  EXPECT_EQ(statusOfPath(dir.path() + "/missing").error, ENOENT);
  EXPECT_EQ(statusOfPath(link).error, ENOENT);
  EXPECT_EQ(statusOfPath(file + "/below-a-file").error, ENOTDIR);
}

TEST(AbsolutePathTest, JoinsARelativePathToTheWorkingFolderAsItIs) {
  const std::string cwd = std::filesystem::current_path().string();
  // The ".." is kept: if a were a symbolic link, dropping "a/.." could name another file.
  EXPECT_EQ(absolutePath("a/../b.wav"), cwd + "/a/../b.wav");
  EXPECT_EQ(absolutePath("/x/./y.wav"), "/x/./y.wav");
  // An empty path does not turn into the working folder.
  EXPECT_EQ(absolutePath(""), "");
}

}  // namespace
}  // namespace vorn
