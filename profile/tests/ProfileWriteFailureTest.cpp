// A profile save that fails part way, as on a full medium, made with a file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <set>
#include <string>

#include "profile/Profile.h"
#include "testsupport/TempTree.h"

namespace quindova::profile {
namespace {

using testsupport::ReadFile;
using testsupport::TempTree;

Profile EveryFieldSet() {
  Profile p;
  p.flags.fill(true);
  p.flags[kAcceptSystem] = false;
  p.texts = {"/home/anna/*.jpg", "pré_", "_süß", ".日本", "12", "IMG", "0x1F"};
  return p;
}

class ProfileFile : public ::testing::Test {
 protected:
  TempTree folder;
};

TEST_F(ProfileFile, FailedSaveLeavesTheOldFileWhole) {
  const std::string old = EncodeProfile(EveryFieldSet());
  std::string path = folder.createFile("kept.profile", old);
  Profile unwritable;
  unwritable.texts[kPattern] = std::string(kMaxTextBytes + 1, 'p');
  EXPECT_FALSE(SaveProfileFile(path, unwritable).ok());

  // A file size limit makes the write itself fail part way, as a full medium would.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  platform::Status status = SaveProfileFile(path, Profile{});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.reason.empty());

  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(folder.names(), std::set<std::string>{"kept.profile"});
}

}  // namespace
}  // namespace quindova::profile
