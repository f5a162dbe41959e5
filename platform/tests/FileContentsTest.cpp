#include "platform/FileContents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/TempTree.h"

namespace quindova::platform {
namespace {

using testsupport::ReadFile;
using testsupport::TempTree;

class FileContents : public ::testing::Test {
 protected:
  TempTree folder;
};

TEST_F(FileContents, ReadingHonoursTheSizeCap) {
  std::string path = folder.createFile("ten", "0123456789");
  std::string read = "stale";
  EXPECT_TRUE(ReadWholeFile(path, 10, read).ok());
  EXPECT_EQ(read, "0123456789");

  Status tooLong = ReadWholeFile(path, 9, read);
  EXPECT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.reason, "longer than 9 bytes");
  EXPECT_EQ(read, "");

  EXPECT_TRUE(ReadFileHead(path, 4, read).ok());
  EXPECT_EQ(read, "0123");
}

TEST_F(FileContents, ReadingFailsClearlyOnWhatIsNoFile) {
  folder.createDir("sub");
  const std::pair<std::string, std::string> cases[] = {
      {"missing", "no such file"},
      {"sub", "is a folder"},
      {"missing/below", "no such file"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    std::string read = "stale";
    Status status = ReadWholeFile(folder / name, 100, read);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
    EXPECT_EQ(read, "");
  }
}

TEST_F(FileContents, ReplacingCreatesOrReplacesAndKeepsThePermissionBits) {
  std::string path = folder / "new";
  ASSERT_TRUE(ReplaceFileSafely(path, "first").ok());
  EXPECT_EQ(ReadFile(path), "first");

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileSafely(path, std::string("sec\0nd", 6)).ok());
  EXPECT_EQ(ReadFile(path), std::string("sec\0nd", 6));
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.names(), std::set<std::string>{"new"});
}

TEST_F(FileContents, FailedReplaceKeepsTheOldFileAndLeavesNoTemporaryFile) {
  folder.createDir("sub");
  folder.createFile("sub/inside", "kept");
  const std::pair<std::string, std::string> cases[] = {
      {"sub", "is a folder"},
      {"sub/", "is a folder"},
      {"missing/file", "no such folder"},
      {"", "empty file name"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Status status = ReplaceFileSafely(name.empty() ? name : folder / name, "new");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
  }
  EXPECT_EQ(folder.names(), std::set<std::string>{"sub"});
  EXPECT_EQ(folder.names("sub"), std::set<std::string>{"inside"});
  EXPECT_EQ(folder.contents("sub/inside"), "kept");
}

}  // namespace
}  // namespace quindova::platform
