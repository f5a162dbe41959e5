/*
 * Checks that a preview laid over the real file services answers as if its renames and attribute
 * changes had happened, while the disk stays as it was. Each test creates real files, makes
 * changes through `preview` and then questions the same object, so later expectations build on
 * earlier calls and their order matters. Some tests also ask `real` or the folder itself, to show
 * that the originals are untouched.
 */
#include "cli/PreviewFileServices.h"

#include <gtest/gtest.h>

#include <map>

#include "profile/tests/TempFolder.h"

namespace quindova::cli {
namespace {

using platform::ListedEntry;
using testing::TempFolder;

// Keeps the order of the listing, so comparing the result with a vector checks order as well as
// names.
std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// The order of the members matters: `preview` is built on `real`, and `dir` is read from `folder`,
// so each must follow what it uses.
class Preview : public ::testing::Test {
 protected:
  TempFolder folder;
  platform::FileServices& real = platform::SystemFileServices();
  PreviewFileServices preview{real};
  std::string dir = folder.path();
};

TEST_F(Preview, RenamesSucceedOrFailAsTheyWouldAndChangeNothing) {
  folder.createFile("a.txt");
  folder.createFile("b.txt");
  folder.createFile("taken.txt");

  EXPECT_EQ(preview.RenameNoReplace(dir, "a.txt", "taken.txt").reason, "name exists");
  EXPECT_TRUE(preview.RenameNoReplace(dir, "a.txt", "c.txt").ok());
  EXPECT_TRUE(preview.Exists(dir, "c.txt"));
  EXPECT_FALSE(preview.Exists(dir, "a.txt"));
  // The name just given out is taken; the one just given up is free.
  EXPECT_EQ(preview.RenameNoReplace(dir, "b.txt", "c.txt").reason, "name exists");
  EXPECT_TRUE(preview.RenameNoReplace(dir, "b.txt", "a.txt").ok());
  EXPECT_EQ(preview.RenameNoReplace(dir, "b.txt", "d.txt").reason, "no such file");
  // Renaming an entry to its own name succeeds, although that name is taken and c.txt exists only
  // in the preview.
  EXPECT_TRUE(preview.RenameNoReplace(dir, "c.txt", "c.txt").ok());

  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.txt", "b.txt", "taken.txt"}));
}

TEST_F(Preview, NewNamesNoFileSystemTakesAreRefused) {
  folder.createFile("a.txt");
  // The length limit lies between 255 and 256 bytes: 256 is refused here and 255 is accepted at
  // the end. The refusals must leave a.txt in place for that last rename to work.
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty name"},
      {"sub/a.txt", "name holds a \"/\""},
      {std::string(256, 'n'), "name too long"},
      {"..", "name exists"},
  };
  for (const auto& [newName, reason] : cases) {
    SCOPED_TRACE(newName);
    EXPECT_EQ(preview.RenameNoReplace(dir, "a.txt", newName).reason, reason);
  }
  EXPECT_FALSE(preview.RenameNoReplace(dir, ".", "x").ok());
  EXPECT_TRUE(preview.RenameNoReplace(dir, "a.txt", std::string(255, 'n')).ok());
}

TEST_F(Preview, ARenamedFolderListsNothingUnderItsOldPath) {
  folder.createDir("old/inner");
  folder.createFile("old/inner/f.txt");
  // Shows that the folder could be listed before the rename, so the refusal below comes from the
  // rename.
  ASSERT_TRUE(preview.CanListFolder(dir + "old/"));
  ASSERT_TRUE(preview.RenameNoReplace(dir, "old", "new").ok());

  EXPECT_FALSE(preview.CanListFolder(dir + "old/"));
  EXPECT_TRUE(preview.ListFolder(dir + "old/", "*").empty());
  EXPECT_TRUE(preview.ListFolder(dir + "old/inner/", "*").empty());
  EXPECT_FALSE(preview.Exists(dir + "old/inner/", "f.txt"));
  EXPECT_FALSE(preview.SetAttributes(dir + "old/inner/", "f.txt", platform::kHidden).ok());
  EXPECT_TRUE(real.CanListFolder(dir + "old/inner/"));
}

TEST_F(Preview, LaterListingsShowTheNewNamesAndFlags) {
  folder.createFile("b.txt");
  folder.createFile("c.log");
  folder.createFile("d.txt");
  // The mask applies to the previewed names: c.log enters *.txt as a.txt, and d.txt leaves it as
  // d.log.
  ASSERT_TRUE(preview.RenameNoReplace(dir, "c.log", "a.txt").ok());
  ASSERT_TRUE(preview.RenameNoReplace(dir, "d.txt", "d.log").ok());
  ASSERT_TRUE(preview.SetAttributes(dir, "b.txt", platform::kHidden | platform::kReadOnly).ok());

  std::vector<ListedEntry> listed = preview.ListFolder(dir, "*.txt");
  EXPECT_EQ(Names(listed), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Fatal, because the next check indexes the second entry.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].attributes & (platform::kHidden | platform::kReadOnly),
            platform::kHidden | platform::kReadOnly);
  EXPECT_EQ(Names(real.ListFolder(dir, "*.txt")), (std::vector<std::string>{"b.txt", "d.txt"}));
  EXPECT_EQ(Names(real.ListFolder(dir, "b.txt"))[0], "b.txt");
  EXPECT_EQ(real.ListFolder(dir, "b.txt")[0].attributes & platform::kHidden, 0u);
}

TEST_F(Preview, AttributeChangesNeedAnEntryUnderThatName) {
  folder.createFile("a.txt");
  EXPECT_TRUE(preview.SetAttributes(dir, "a.txt", platform::kSystem).ok());
  EXPECT_EQ(preview.SetAttributes(dir, "missing.txt", platform::kSystem).reason, "no such file");
  ASSERT_TRUE(preview.RenameNoReplace(dir, "a.txt", "b.txt").ok());
  EXPECT_TRUE(preview.SetAttributes(dir, "b.txt", platform::kArchive).ok());
  EXPECT_FALSE(preview.SetAttributes(dir, "a.txt", platform::kArchive).ok());
}

}  // namespace
}  // namespace quindova::cli
