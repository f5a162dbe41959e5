// quindova-batch as a process under the limits a system sets: few files it may hold open,
// and folders deeper than the longest path. Every file is treated or its folder reported.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/tests/BatchProcess.h"
#include "profile/Profile.h"
#include "testsupport/Process.h"

namespace quindova::cli {
namespace {

class Limits : public BatchProcess {
 protected:
  // Runs quindova-batch with `args` in a shell that first lowers both limits of open files
  // to `openFiles`, so that the program cannot raise them again.
  Outcome RunWithOpenFiles(int openFiles, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"/bin/sh", "-c", "ulimit -n " + std::to_string(openFiles) + " && exec \"$@\"",
                 "sh", QUINDOVA_BATCH_PROGRAM});
    Outcome outcome;
    outcome.status = testsupport::RunProgram(args, scratch / "stdout", scratch / "stderr");
    outcome.out = testsupport::ReadFile(scratch / "stdout");
    outcome.err = testsupport::ReadFile(scratch / "stderr");
    return outcome;
  }

  // A profile that changes the letter case of every name of the tree (the case itself comes
  // with --case).
  std::string CaseJob() {
    profile::Profile p;
    p.texts[profile::kPattern] = tree / "*";
    p.flags[profile::kModifyName] = true;
    const std::string path = scratch / "case.profile";
    EXPECT_TRUE(profile::SaveProfileFile(path, p).ok());
    return path;
  }
};

// The folders that the lines of `out` say were not read, each ending in "/": a queued folder
// with a line of its own, or a subfolder whose entry line says it.
std::set<std::string> UnreadFolders(const std::string& out) {
  std::set<std::string> unread;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" (folder not read: ") == std::string::npos) continue;
    std::string path = line.substr(0, line.find(' '));
    if (path.back() != '/') path += '/';
    unread.insert(path);
  }
  return unread;
}

// Whether `folder` or a folder above it is among `unread`.
bool UnreadFrom(const std::set<std::string>& unread, const std::string& folder) {
  for (std::size_t end = folder.find('/'); end != std::string::npos;
       end = folder.find('/', end + 1)) {
    if (unread.count(folder.substr(0, end + 1))) return true;
  }
  return false;
}

// A wide tree, two levels deep, with a file in every folder, renamed back and forth with 64
// open files at most and 1, 8 or 64 folders treated at once: each file gets its new name,
// or its folder a line saying why not and the exit status 3.
TEST_F(Limits, WithFewOpenFilesEveryFileIsRenamedOrItsFolderReported) {
  std::vector<std::string> folders;
  for (int i = 0; i < 60; ++i) {
    // Names without letters, which no change of case touches.
    const std::string top = std::to_string(i);
    folders.push_back(top + "/");
    folders.push_back(top + "/_/");
  }
  for (const std::string& folder : folders) {
    tree.createDir(folder);
    tree.createFile(folder + "F.TXT");
  }
  const std::string job = CaseJob();

  for (const auto& [jobs, caseMode, from, to] :
       {std::tuple{"1", "2", "F.TXT", "f.txt"}, std::tuple{"8", "1", "f.txt", "F.TXT"},
        std::tuple{"64", "2", "F.TXT", "f.txt"}}) {
    const Outcome run = RunWithOpenFiles(64, {"--jobs", jobs, "--case", caseMode, job});
    const std::set<std::string> unread = UnreadFolders(run.out);
    for (const std::string& folder : folders) {
      EXPECT_TRUE(tree.names(folder).count(to) || UnreadFrom(unread, tree / folder))
          << "--jobs " << jobs << ": " << folder << from << " neither renamed nor reported";
    }
    EXPECT_EQ(run.status, unread.empty() ? 0 : 3) << "--jobs " << jobs << "\n" << run.err;
  }
}

}  // namespace
}  // namespace quindova::cli
