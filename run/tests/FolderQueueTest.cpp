#include "run/FolderQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quindova::run {
namespace {

TEST(FolderQueue, FirstInFirstOutWhileAppending) {
  FolderQueue queue("top/");
  std::vector<std::string> visited;
  do {
    const std::string& path = queue.Current().path;
    visited.push_back(path);
    // Each of the first folders queues two children while it is current.
    if (path.size() < 8) {
      queue.Append(path + "a/");
      queue.Append(path + "b/");
    }
  } while (queue.MoveToNext());
  EXPECT_EQ(visited, (std::vector<std::string>{"top/", "top/a/", "top/b/", "top/a/a/", "top/a/b/",
                                               "top/b/a/", "top/b/b/"}));
  EXPECT_EQ(queue.Waiting(), 0u);
}

// A wide tree can leave a very long chain waiting when a run ends early; it must be freed
// without one nested call per node.
TEST(FolderQueue, LongChainIsFreedWithoutDeepRecursion) {
  FolderQueue queue("top/");
  for (int i = 0; i < 1'000'000; ++i) queue.Append("f/");
  EXPECT_EQ(queue.Waiting(), 1'000'000u);
}

}  // namespace
}  // namespace quindova::run
