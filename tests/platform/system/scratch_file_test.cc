/*
 * Checks that a ScratchFile's path reads back its exact bytes, differs from another live file's
 * path and no longer opens once its owner is destroyed.
 */
#include "platform/system/scratch_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace vorn {
namespace {

using testing::slurp;

TEST(ScratchFileTest, HoldsTheBytesUnderItsPathWhileItLives) {
  // The explicit length of 20 keeps the bytes after the embedded NUL; without it the string would
  // stop after 12.
  const std::string contents("word W ER D\n\0binary\xff", 20);
  std::string path;
  {
    const std::unique_ptr<ScratchFile> file = ScratchFile::make(contents);
    ASSERT_NE(file, nullptr);
    path = file->path();
    // Read twice: each opening starts from the first byte.
    EXPECT_EQ(slurp(path), contents);
    EXPECT_EQ(slurp(path), contents);
    const std::unique_ptr<ScratchFile> other = ScratchFile::make("");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->path(), path);
    EXPECT_EQ(slurp(other->path()), "");
  }
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace vorn
