#pragma once
// What the run's tests share: a temporary tree whose entries can be given attribute words
// the way the platform stores them, and a run whose lines and counts are kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/tests/Listing.h"
#include "run/RunBatch.h"
#include "testsupport/TempTree.h"

namespace quindova::testsupport {

class RunTree : public TempTree {
 public:
  // Stores the flags of `word` (read only, hidden, system, archive) on an entry, the way the
  // platform keeps them.
  void SetWord(std::string_view relative, std::uint32_t word) const { storeFlags(relative, word); }

  // The attribute word the platform lists for the folder itself, from its parent's listing.
  std::optional<std::uint32_t> RootWord() const {
    return testsupport::ListedWord(path().substr(0, path().size() - 1));
  }

  // The attribute word the platform lists for an entry, if the entry exists.
  std::optional<std::uint32_t> ListedWord(std::string_view relative) const {
    return testsupport::ListedWord(*this / relative);
  }
};

// Keeps every line and every progress report of a run.
struct RecordingSink : run::LogSink {
  std::vector<std::string> lines;
  std::vector<run::RunResult> progress;

  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
  void OnProgress(const run::RunResult& soFar) override { progress.push_back(soFar); }
};

// Runs `options` on the real file services; the lines and counts come back.
struct RunOutcome {
  bool matched = false;
  std::vector<std::string> lines;
  run::RunResult result;
};

// Options that only name the entries of `pattern`: nothing is renamed or re-flagged.
inline run::RunOptions Pattern(std::string pattern) {
  run::RunOptions options;
  options.pattern = std::move(pattern);
  return options;
}

// Options that rename the entries of `pattern` by putting `prefix` before their names.
inline run::RunOptions Prefixing(std::string pattern, std::string prefix) {
  run::RunOptions options = Pattern(std::move(pattern));
  options.modifyName = true;
  options.addPrefix = true;
  options.prefix = std::move(prefix);
  return options;
}

// One log line as the run writes it for an entry without failures.
inline std::string Line(const std::string& oldPath, const std::string& note,
                        const std::string& currentName) {
  return oldPath + " " + note + " renamed to " + currentName;
}

inline RunOutcome RunAndRecord(const run::RunOptions& options) {
  RecordingSink sink;
  RunOutcome outcome;
  outcome.matched = run::RunBatch(options, sink, &outcome.result);
  outcome.lines = std::move(sink.lines);
  return outcome;
}

// A dry run of `options`, then the run itself, on the real file services: the lines, the
// counts and the outcome must be the same. Gives the run's.
inline RunOutcome ExpectDryRunIsTheRun(const run::RunOptions& options) {
  RecordingSink sink;
  RunOutcome preview;
  preview.matched =
      run::PreviewBatch(options, sink, platform::SystemFileServices(), &preview.result);
  preview.lines = std::move(sink.lines);
  RunOutcome done = RunAndRecord(options);
  EXPECT_EQ(preview.lines, done.lines);
  EXPECT_EQ(preview.matched, done.matched);
  EXPECT_EQ(preview.result.failures() > 0, done.result.failures() > 0);
  EXPECT_EQ(preview.result.renamed, done.result.renamed);
  EXPECT_EQ(preview.result.attributesChanged, done.result.attributesChanged);
  return done;
}

}  // namespace quindova::testsupport
