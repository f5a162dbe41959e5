// The shared temporary folder: gone after its test, and a setup step that cannot be done is
// a failure of the test rather than a silent no-op.

#include "testsupport/TempTree.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace quindova::testsupport {
namespace {

TEST(TempTree, IsRemovedWithEverythingInIt) {
  std::string root;
  {
    TempTree tree;
    root = tree.path();
    EXPECT_TRUE(platform::IsPathSeparator(root.back()));
    tree.createDir("sub/deeper");
    tree.createFile("sub/deeper/file", "x");
    tree.createFile("sub/été", "y");
    tree.storeFlags("sub/deeper/file", 1);
    EXPECT_EQ(tree.names(), (std::set<std::string>{"sub"}));
    EXPECT_EQ(tree.names("sub"), (std::set<std::string>{"deeper", "été"}));
    EXPECT_EQ(tree.contents("sub/deeper/file"), "x");
    EXPECT_EQ(tree / "sub/deeper", root + "sub" + platform::PathSeparator() + "deeper");
  }
  EXPECT_FALSE(std::filesystem::exists(FsPath(root)));
}

TEST(TempTree, SetupThatCannotBeDoneFailsTheTest) {
  TempTree tree;
  tree.createDir("there");
  EXPECT_NONFATAL_FAILURE(tree.createDir("there"), "it is there already");
  EXPECT_NONFATAL_FAILURE(tree.createFile("missing/file"), "cannot create file missing/file");
  EXPECT_NONFATAL_FAILURE(tree.names("missing"), "cannot list");
}

// A file that is not there never reads as an empty one.
TEST(TempTree, MissingFileReadsAsUnreadable) {
  TempTree tree;
  tree.createFile("empty");
  EXPECT_EQ(tree.contents("empty"), "");
  EXPECT_EQ(tree.contents("missing"), kUnreadable);
  EXPECT_TRUE(tree.exists("empty"));
  EXPECT_FALSE(tree.exists("missing"));
}

}  // namespace
}  // namespace quindova::testsupport
