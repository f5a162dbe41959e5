// quindova-batch run by an ordinary user on folders it may not change: the dry run foresees
// the refusals the run meets, asked for that user, not as root would be answered.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/tests/BatchProcess.h"
#include "profile/Profile.h"

namespace quindova::cli {
namespace {

class AsNobody : public BatchProcess {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    user_ = nobody->pw_uid;
    group_ = nobody->pw_gid;
  }

  // Runs quindova-batch with `args` in a child that first drops every right of root and
  // becomes nobody; its output goes to files opened before, out of its reach.
  Outcome RunAsNobody(std::vector<std::string> args) {
    args.insert(args.begin(), QUINDOVA_BATCH_PROGRAM);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(group_, group_, group_) != 0 ||
          ::setresuid(user_, user_, user_) != 0) {
        ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.out = testsupport::ReadFile(outPath);
    outcome.err = testsupport::ReadFile(errPath);
    return outcome;
  }

  // Saves `p` where nobody may read it; empty when it cannot.
  std::string SaveJobForNobody(const profile::Profile& p) {
    const std::string job = scratch / "job.profile";
    if (!profile::SaveProfileFile(job, p).ok() || ::chmod(scratch.path().c_str(), 0755) != 0 ||
        ::chmod(job.c_str(), 0644) != 0) {
      return {};
    }
    return job;
  }

  uid_t user_ = 0;
  gid_t group_ = 0;
};

// Folders owned by root: one nobody may only read, one with the sticky bit that nobody may
// write to but whose root-owned entries it may not rename, and one it may change freely,
// holding a file of its own and a root's file that anyone may write. Every entry is renamed
// and made read only.
TEST_F(AsNobody, TheDryRunForeseesTheRefusalsTheRunMeets) {
  tree.createDir("locked");
  tree.createFile("locked/a.txt");
  tree.createDir("sticky");
  tree.createFile("sticky/b.txt");
  tree.createDir("open");
  tree.createFile("open/c.txt");
  tree.createFile("open/d.txt");
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((tree / "locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod((tree / "sticky").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((tree / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chown((tree / "open/c.txt").c_str(), user_, group_), 0);
  ASSERT_EQ(::chmod((tree / "open/d.txt").c_str(), 0666), 0);

  profile::Profile p;
  p.texts[profile::kPattern] = tree / "*";
  p.flags[profile::kModifyName] = true;
  p.flags[profile::kAddPostfix] = true;
  p.texts[profile::kPostfix] = "bak";
  p.flags[profile::kAcceptAny] = true;
  p.flags[profile::kSetReadOnly] = true;
  const std::string job = SaveJobForNobody(p);
  ASSERT_FALSE(job.empty());

  const Outcome preview = RunAsNobody({"--dry-run", job});
  const Outcome run = RunAsNobody({"--no-journal", job});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(preview.status, run.status);
  EXPECT_EQ(preview.out, run.out);
  // Each refusal as the system words it: no right to write the folder or the file; a sticky
  // folder's entry, or permission bits, that are not nobody's own.
  const std::string lines[] = {
      tree /
          "locked/a.txt  renamed to a.txt.bak (rename failed: Permission denied)"
          " (attributes not changed: Permission denied)",
      tree /
          "sticky/b.txt  renamed to b.txt.bak (rename failed: Operation not permitted)"
          " (attributes not changed: Permission denied)",
      tree / "open/c.txt  renamed to c.txt.bak",
      tree / "open/d.txt  renamed to d.txt.bak (attributes not changed: Operation not permitted)",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\nin\n" << run.out;
  }
  EXPECT_TRUE(tree.exists("open/c.txt.bak"));
}

// Clearing read only on a file of one's own: the right to write it, which its extended
// attribute needs, comes with the permission bits, so both are changed.
TEST_F(AsNobody, AnOwnerClearsReadOnlyOnAFileOfTheirs) {
  tree.createFile("mine.txt");
  ASSERT_EQ(::chmod(tree.path().c_str(), 0777), 0);
  ASSERT_EQ(::chown((tree / "mine.txt").c_str(), user_, group_), 0);
  ASSERT_EQ(::chmod((tree / "mine.txt").c_str(), 0444), 0);
  ASSERT_EQ(::setxattr((tree / "mine.txt").c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);

  profile::Profile p;
  p.texts[profile::kPattern] = tree / "*";
  p.flags[profile::kAcceptAny] = true;
  p.flags[profile::kSetHidden] = true;
  const std::string job = SaveJobForNobody(p);
  ASSERT_FALSE(job.empty());

  const Outcome preview = RunAsNobody({"--dry-run", job});
  const Outcome run = RunAsNobody({"--no-journal", job});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(preview.status, run.status);
  EXPECT_EQ(preview.out, run.out);
  struct stat st {};
  ASSERT_EQ(::stat((tree / "mine.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  char value[16] = {};
  ASSERT_GT(::getxattr((tree / "mine.txt").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 0);
  EXPECT_STREQ(value, "0x2");
}

}  // namespace
}  // namespace quindova::cli
