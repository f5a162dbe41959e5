#pragma once
// A fresh temporary folder tree per test, with helpers that create entries and give them
// attribute words the way Samba and Wine store them (user.DOSATTRIB, write bits).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "run/RunBatch.h"

namespace quindova::run::test_support {

namespace fs = std::filesystem;

class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "quindova-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The root with a trailing "/", as a pattern's folder part.
  std::string Folder() const { return root_.string() + "/"; }
  std::string Path(const std::string& relative) const { return Folder() + relative; }

  void CreateFile(const std::string& relative, const std::string& contents = "") const {
    std::ofstream(Path(relative), std::ios::binary) << contents;
    ASSERT_TRUE(fs::is_regular_file(Path(relative))) << relative;
  }
  void CreateDir(const std::string& relative) const {
    ASSERT_TRUE(fs::create_directories(Path(relative))) << relative;
  }
  void CreateLink(const std::string& relative, const std::string& target) const {
    fs::create_symlink(target, Path(relative));
  }

  std::string Contents(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const {
    return fs::exists(fs::symlink_status(Path(relative)));
  }

  // Stores the flags of `word` (read only, hidden, system, archive) on an entry: read only
  // of a file as its write bits, the rest (and a folder's read only) in user.DOSATTRIB.
  void SetWord(const std::string& relative, std::uint32_t word) const {
    const std::string path = Path(relative);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", word & 0x27u);
    ASSERT_EQ(
        setxattr(path.c_str(), "user.DOSATTRIB", text, std::char_traits<char>::length(text), 0), 0)
        << relative;
    if (fs::is_regular_file(fs::symlink_status(path))) {
      ASSERT_EQ(chmod(path.c_str(), (word & platform::kReadOnly) ? 0444 : 0644), 0);
    }
  }

  // Whether the entry itself carries a user.DOSATTRIB attribute.
  bool HasDosAttrib(const std::string& relative) const {
    return lgetxattr(Path(relative).c_str(), "user.DOSATTRIB", nullptr, 0) >= 0;
  }

  // The attribute word the platform lists for an entry, if the entry exists.
  std::optional<std::uint32_t> ListedWord(const std::string& relative) const {
    const fs::path path = Path(relative);
    const std::string folder = path.parent_path().string() + "/";
    const std::string name = path.filename().string();
    for (const platform::ListedEntry& entry :
         platform::SystemFileServices().ListFolder(folder, "*.*")) {
      if (entry.name == name) return entry.attributes;
    }
    return std::nullopt;
  }

 private:
  fs::path root_;
};

// Keeps every line and every progress report of a run.
struct RecordingSink : LogSink {
  std::vector<std::string> lines;
  std::vector<RunResult> progress;

  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
  void OnProgress(const RunResult& soFar) override { progress.push_back(soFar); }
};

// Runs `options` on the real file services; the lines and counts come back.
struct RunOutcome {
  bool matched = false;
  std::vector<std::string> lines;
  RunResult result;
};

// One log line as the run writes it for an entry without failures.
inline std::string Line(const std::string& oldPath, const std::string& note,
                        const std::string& currentName) {
  return oldPath + " " + note + " renamed to " + currentName;
}

inline RunOutcome RunAndRecord(const RunOptions& options) {
  RecordingSink sink;
  RunOutcome outcome;
  outcome.matched = RunBatch(options, sink, &outcome.result);
  outcome.lines = std::move(sink.lines);
  return outcome;
}

}  // namespace quindova::run::test_support
