#pragma once
// What the tests of quindova-batch's journal and undo share: a tree to run on, a state home
// of the test's own for the journals, and the program run as a real process.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/tests/BatchProcess.h"
#include "platform/Paths.h"
#include "profile/Profile.h"
#include "run/Journal.h"
#include "testsupport/Process.h"
#include "testsupport/TempTree.h"

namespace quindova::cli {

using profile::Profile;
using testsupport::FsPath;
using testsupport::ReadFile;
using testsupport::TempTree;
using testsupport::Utf8Of;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class Journaled : public BatchProcess {
 protected:
  // The journal folder of runs whose state home is `base`.
  static std::string RunsFolderIn(const std::string& base) {
    return testsupport::StateFolderIn(base) + "runs" + platform::PathSeparator();
  }
  std::string RunsFolder() const { return RunsFolderIn(state.path()); }

  std::set<std::string> Journals() const {
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(FsPath(RunsFolder()), error), end;
         !error && it != end; it.increment(error)) {
      names.insert(Utf8Of(it->path().filename()));
    }
    return names;
  }

  std::string SaveProfile(const std::string& mask, const std::string& prefix = "x_") {
    Profile p;
    p.texts[profile::kPattern] = tree / mask;
    p.flags[profile::kModifyName] = true;
    p.flags[profile::kAddPrefix] = true;
    p.texts[profile::kPrefix] = prefix;
    const std::string path = scratch / "job.profile";
    EXPECT_TRUE(profile::SaveProfileFile(path, p).ok());
    return path;
  }

  // A folder of `count` files with long names, so that the log runs to megabytes and goes
  // out in blocks while the run is still far from its end.
  std::string ManyFiles(int count) {
    const std::string folder = std::string(150, 'd') + "/";
    tree.createDir(folder);
    for (int i = 0; i < count; ++i) {
      tree.createFile(folder + "f" + std::to_string(100000 + i) + std::string(120, 'n'));
    }
    return folder;
  }

  // The names in `folder` that bear the prefix x_.
  std::set<std::string> Renamed(const std::string& folder) const {
    std::set<std::string> renamed;
    for (const std::string& name : tree.names(folder)) {
      if (name.starts_with("x_")) renamed.insert(name);
    }
    return renamed;
  }

  run::Journal OnlyJournal() {
    const std::set<std::string> journals = Journals();
    EXPECT_EQ(journals.size(), 1u);
    run::Journal journal;
    if (journals.empty()) return journal;
    EXPECT_TRUE(run::ReadJournal(RunsFolder() + *journals.begin(), journal).ok());
    return journal;
  }

  // What a stopped or failing run left: every entry it changed has its line (when the log
  // could be written) and its journal record.
  void ExpectEveryChangeRecorded(const std::string& folder, std::size_t changed,
                                 const std::vector<std::string>* lines) {
    const std::set<std::string> renamed = Renamed(folder);
    EXPECT_EQ(renamed.size(), changed);
    if (lines) {
      ASSERT_EQ(lines->size(), changed);
      for (const std::string& line : *lines) {
        const std::string name = line.substr(line.rfind(" renamed to ") + 12);
        EXPECT_TRUE(renamed.contains(name)) << line;
      }
    }
    std::set<std::string> journaled;
    for (const run::JournalChange& change : OnlyJournal().changes) journaled.insert(change.newName);
    for (const std::string& name : renamed) EXPECT_TRUE(journaled.contains(name)) << name;
  }
};

}  // namespace quindova::cli
