// The Linux-only helpers of the temporary folder: permission bits, links and user.DOSATTRIB.

#include "testsupport/linux/PosixTree.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace quindova::testsupport {
namespace {

// Covers the awkward cases for removal in one tree: a read-only file, a link to a folder and a
// root without permission bits.
TEST(PosixTree, IsRemovedWithLinksAndLockedFolders) {
  std::string root;
  {
    PosixTree tree;
    root = tree.path();
    tree.createDir("sub/deeper");
    tree.createFile("sub/deeper/file", "x", 0444);
    tree.createLink("link", "sub");
    tree.setXattr("sub", "0x2");
    EXPECT_EQ(tree.names(), (std::set<std::string>{"link", "sub"}));
    // Read through the link, so this reaches the same file as sub/deeper/file.
    EXPECT_EQ(tree.contents("link/deeper/file"), "x");
    EXPECT_EQ(tree.mode("sub/deeper/file"), 0444u);
    EXPECT_EQ(tree.xattr("sub"), "0x2");
    EXPECT_EQ(tree.xattr("sub/deeper"), std::nullopt);
    tree.storeFlags("sub/deeper", 6);
    EXPECT_EQ(tree.xattr("sub/deeper"), "0x6");
    // Done last, as after this an ordinary user can neither list the root nor change it; removal
    // at the end of the scope has to cope with that.
    std::filesystem::permissions(root, std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(PosixTree, SetupThatCannotBeDoneFailsTheTest) {
  PosixTree tree;
  tree.createDir("there");
  EXPECT_NONFATAL_FAILURE(tree.createLink("there", "x"), "cannot create link there");
  EXPECT_NONFATAL_FAILURE(tree.mode("missing"), "no entry missing");
  EXPECT_NONFATAL_FAILURE(tree.setXattr("missing", "0x1"), "cannot set user.DOSATTRIB");
}

// The link's target is missing, so exists() has to look at the link itself: a check that follows
// links would say false.
TEST(PosixTree, DanglingLinkExists) {
  PosixTree tree;
  tree.createLink("dangling", "missing");
  EXPECT_TRUE(tree.exists("dangling"));
}

}  // namespace
}  // namespace quindova::testsupport
