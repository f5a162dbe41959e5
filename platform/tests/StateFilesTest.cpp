// The files behind the program's records of its runs, on real folders of each platform.

#include "platform/StateFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "testsupport/TempTree.h"

namespace quindova::platform {
namespace {

using testsupport::TempTree;

TEST(StateFiles, AnAppendOnlyFileIsNewAndGrowsByWhatIsAppended) {
  TempTree folder;
  const std::string path = folder / "log";
  Status status;
  std::unique_ptr<AppendOnlyFile> file = CreateAppendOnlyFile(path, status);
  ASSERT_TRUE(file) << status.reason;
  ASSERT_TRUE(file->Append("first\n").ok());
  ASSERT_TRUE(file->SyncData().ok());
  // Readable while it is still open, as an undo or a look at it would read it.
  EXPECT_EQ(folder.contents("log"), "first\n");
  ASSERT_TRUE(file->Append(std::string(100000, 'x')).ok());
  ASSERT_TRUE(file->SyncData().ok());
  file.reset();
  EXPECT_EQ(folder.contents("log"), "first\n" + std::string(100000, 'x'));

  // A name that is taken is never opened: its contents stay.
  EXPECT_FALSE(CreateAppendOnlyFile(path, status));
  EXPECT_EQ(status.code, kFileExists);
  EXPECT_EQ(status.reason, "the file exists already");
  EXPECT_EQ(folder.contents("log").size(), 100006u);

  EXPECT_FALSE(CreateAppendOnlyFile(folder / "missing/log", status));
  EXPECT_EQ(status.reason, "no such folder");
}

TEST(StateFiles, MakeFoldersMakesEveryMissingLevelOnce) {
  TempTree folder;
  const std::string deep = folder / "a/b/c/";
  ASSERT_TRUE(MakeFolders(deep).ok());
  EXPECT_EQ(folder.names("a/b"), std::set<std::string>{"c"});
  EXPECT_TRUE(MakeFolders(deep).ok());                    // there already
  EXPECT_TRUE(MakeFolders(folder / "a/b/c").ok());        // without the last separator
  EXPECT_TRUE(MakeFolders(folder.path() + "a/d/").ok());  // "/" read as the system reads it
  EXPECT_TRUE(folder.exists("a/d"));

  folder.createFile("file");
  const Status status = MakeFolders(folder / "file/runs/");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.reason, "a part of the path is not a folder");
}

TEST(StateFiles, ListsAndRemovesThePlainFilesOfAFolder) {
  TempTree folder;
  folder.createFile("one", "1");
  folder.createFile("three", "333");
  folder.createDir("sub");
  folder.createFile("sub/inner", "deeper");
  std::vector<StoredFile> files = ListStoredFiles(folder.path());
  std::sort(files.begin(), files.end(),
            [](const StoredFile& a, const StoredFile& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "one");
  EXPECT_EQ(files[0].size, 1u);
  EXPECT_EQ(files[1].name, "three");
  EXPECT_EQ(files[1].size, 3u);
  EXPECT_TRUE(ListStoredFiles(folder / "missing/").empty());

  EXPECT_TRUE(RemoveStoredFile(folder / "one").ok());
  EXPECT_FALSE(RemoveStoredFile(folder / "one").ok());
  EXPECT_EQ(folder.names(), (std::set<std::string>{"three", "sub"}));
}

// The state folder follows the platform's variable for it, so that a user (or a test) can
// move it, and its paths are written the platform's way.
TEST(StateFiles, TheUserStateFolderLiesInThePlatformsPlace) {
  TempTree home;
  testsupport::StateHomeOverride state(home.path());
  const std::string folder = UserStateFolder();
  EXPECT_EQ(folder, testsupport::StateFolderIn(home.path()));
  ASSERT_TRUE(MakeFolders(folder).ok());
  EXPECT_EQ(home.names().size(), 1u);
  EXPECT_EQ(folder.back(), PathSeparator());

  // A relative value would move with the current folder: the system's own place is used.
  state.Set("relative");
  const std::string fallback = UserStateFolder();
  EXPECT_FALSE(fallback.empty());
  EXPECT_FALSE(fallback.starts_with("relative"));
  EXPECT_EQ(fallback.back(), PathSeparator());
}

}  // namespace
}  // namespace quindova::platform
