#include "platform/engines/setup/vocabulary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using testing::TempDir;

// The error text parseVocabulary or readVocabularyFile throws; empty when
// it throws nothing.
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const Error& error) {
    return error.localizedDescription();
  }
  return "";
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ParseVocabularyTest, TakesOneTidiedEntryALine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  } cases[] = {
      {"plain", "Siobhan\nMcAllister\nKyiv", {"Siobhan", "McAllister", "Kyiv"}},
      {"spaces around and inside", "  New \t  Holland  \n\tiPhone\t\n", {"New Holland", "iPhone"}},
      {"blank lines", "\n\n  \nKyiv\n\t\n\nKyiv2\n", {"Kyiv", "Kyiv2"}},
      {"Windows line ends", "Zoë\r\nŁódź\r\n", {"Zoë", "Łódź"}},
      {"byte-order mark", "\xEF\xBB\xBFmethotrexate\n", {"methotrexate"}},
      {"repeats kept once, case kept", "iPhone\nIPHONE\n iPhone \n", {"iPhone", "IPHONE"}},
      {"empty file", "", {}},
      {"entry at the length limit", std::string(kVocabularyEntryMaxCharacters, 'a'),
       {std::string(kVocabularyEntryMaxCharacters, 'a')}},
      {"limit counted in characters", repeated("ż", kVocabularyEntryMaxCharacters),
       {repeated("ż", kVocabularyEntryMaxCharacters)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseVocabulary(c.text, "v.txt").entries, c.entries) << c.name;
  }
}

TEST(ParseVocabularyTest, TakesExactlyTheMostEntries) {
  std::string text;
  for (std::size_t i = 0; i < kVocabularyMaxEntries; ++i) {
    text += 'w';
    text += std::to_string(i);
    text += '\n';
  }
  EXPECT_EQ(parseVocabulary(text, "v.txt").entries.size(), kVocabularyMaxEntries);
  // Repeats do not count towards the limit.
  EXPECT_EQ(parseVocabulary(text + "w0\n", "v.txt").entries.size(), kVocabularyMaxEntries);
  EXPECT_EQ(errorOf([&] { parseVocabulary(text + "one more\n", "v.txt"); }),
            "the vocabulary file v.txt has more than 1000 entries (line 1001)");
}

TEST(ParseVocabularyTest, RefusesWhatIsNotAVocabularyNamingTheLine) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"NUL byte", std::string("Kyiv\nKy\0iv\n", 11), "has a NUL byte on line 2"},
      {"invalid UTF-8", "ok\nok\ncaf\xE9\n", "has text that is not valid UTF-8 on line 3"},
      {"a surrogate", "\xED\xA0\x80\n", "has text that is not valid UTF-8 on line 1"},
      {"a control character", "bell\x07\n", "has a control character on line 1"},
      {"a lone carriage return", "a\rb\n", "has a control character on line 1"},
      {"too long an entry", "\n" + std::string(kVocabularyEntryMaxCharacters + 1, 'a'),
       "has an entry longer than 64 characters on line 2"},
      {"a 10,000-character line", std::string(10000, 'x'),
       "has an entry longer than 64 characters on line 1"},
      {"too many bytes", std::string(kVocabularyFileMaxBytes + 1, '\n'), "is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { parseVocabulary(c.text, "my \"names\".txt"); }),
              "the vocabulary file my \"names\".txt " + c.error)
        << c.name;
  }
}

TEST(ReadVocabularyFileTest, ReadsARegularFile) {
  const TempDir dir;
  const std::string path = dir.write("names — list.txt", "Siobhan\nNew Holland\n");
  EXPECT_EQ(readVocabularyFile(path).entries,
            (std::vector<std::string>{"Siobhan", "New Holland"}));
}

TEST(ReadVocabularyFileTest, RefusesEveryOtherKindOfPathWithoutWaiting) {
  const TempDir dir;
  const std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A sparse 100 MB file: refused by its size, before anything is read.
  const std::string huge = dir.write("huge.txt", "");
  std::filesystem::resize_file(huge, 100 * 1000 * 1000);
  const std::string binary = dir.write("binary.txt", std::string("\x7F" "ELF\0\0", 6));

  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.path() + "/missing.txt", "was not found"},
      {dir.path(), "is a folder, not a file"},
      {pipe, "is a named pipe, not a file"},
      {"/dev/zero", "is a device, not a file"},
      {huge, "is larger than 64 KiB"},
      {binary, "has a NUL byte on line 1"},
      {binary + "/below", "cannot be read: Not a directory"},
  };
  for (const auto& c : cases) {
    // A pipe with no writer would block an ordinary open for ever.
    auto error = std::async(std::launch::async,
                            [&] { return errorOf([&] { readVocabularyFile(c.path); }); });
    ASSERT_EQ(error.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.path;
    EXPECT_EQ(error.get(), "the vocabulary file " + c.path + " " + c.error);
  }
}

TEST(ReadVocabularyFileTest, SaysWhyAFileCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const TempDir dir;
  const std::string path = dir.write("locked.txt", "Kyiv\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(errorOf([&] { readVocabularyFile(path); }),
            "the vocabulary file " + path + " cannot be read: Permission denied");
}

}  // namespace
}  // namespace vorn
