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
    tree.createDir("sub/deeper");
    tree.createFile("sub/deeper/file", "x", 0444);
    tree.createLink("link", "sub");
    tree.setXattr("sub", "0x2");
    EXPECT_EQ(tree.names(), (std::set<std::string>{"link", "sub"}));
    EXPECT_EQ(tree.contents("link/deeper/file"), "x");
    EXPECT_EQ(tree.mode("sub/deeper/file"), 0444u);
    EXPECT_EQ(tree.xattr("sub"), "0x2");
    EXPECT_EQ(tree.xattr("sub/deeper"), std::nullopt);
    std::filesystem::permissions(root, std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(TempTree, SetupThatCannotBeDoneFailsTheTest) {
  TempTree tree;
  tree.createDir("there");
  EXPECT_NONFATAL_FAILURE(tree.createDir("there"), "it is there already");
  EXPECT_NONFATAL_FAILURE(tree.createFile("missing/file"), "cannot create file missing/file");
  EXPECT_NONFATAL_FAILURE(tree.createLink("there", "x"), "cannot create link there");
  EXPECT_NONFATAL_FAILURE(tree.names("missing"), "cannot list");
  EXPECT_NONFATAL_FAILURE(tree.mode("missing"), "no entry missing");
  EXPECT_NONFATAL_FAILURE(tree.setXattr("missing", "0x1"), "cannot set user.DOSATTRIB");
}

// A file that is not there never reads as an empty one.
TEST(TempTree, MissingFileReadsAsUnreadable) {
  TempTree tree;
  tree.createFile("empty");
  EXPECT_EQ(tree.contents("empty"), "");
  EXPECT_EQ(tree.contents("missing"), kUnreadable);
  EXPECT_TRUE(tree.exists("empty"));
  EXPECT_FALSE(tree.exists("missing"));
  tree.createLink("dangling", "missing");
  EXPECT_TRUE(tree.exists("dangling"));
}

}  // namespace
}  // namespace quindova::testsupport
