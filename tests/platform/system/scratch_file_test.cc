#include "platform/system/scratch_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorn {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ScratchFileTest, HoldsTheBytesUnderItsPathWhileItLives) {
  const std::string contents("word W ER D\n\0binary\xff", 20);
  std::string path;
  {
    const std::unique_ptr<ScratchFile> file = ScratchFile::make(contents);
    ASSERT_NE(file, nullptr);
    path = file->path();
    // Read twice: each opening starts from the first byte.
    EXPECT_EQ(readAll(path), contents);
    EXPECT_EQ(readAll(path), contents);
    const std::unique_ptr<ScratchFile> other = ScratchFile::make("");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->path(), path);
    EXPECT_EQ(readAll(other->path()), "");
  }
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace vorn
