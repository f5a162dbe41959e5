#pragma once

// Runs that write a journal, and undos of them, on the system's file services: what the undo
// tests of every platform share.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/RunBatch.h"
#include "run/Undo.h"
#include "run/tests/RunFixture.h"

namespace quindova::testsupport {

// Runs `options` with a journal at `path`; gives the journal as written.
inline run::Journal RunJournaled(const run::RunOptions& options, const std::string& path,
                                 RecordingSink* sink = nullptr) {
  platform::Status status;
  std::unique_ptr<run::JournalWriter> writer =
      run::JournalWriter::Create(path, run::NewJournalHeader(options.pattern, false), status);
  EXPECT_TRUE(writer) << status.reason;
  RecordingSink local;
  run::RunBatch(options, sink ? *sink : local, nullptr, writer.get());
  EXPECT_TRUE(writer->Finish().ok());
  run::Journal journal;
  EXPECT_TRUE(run::ReadJournal(path, journal).ok());
  return journal;
}

inline run::UndoResult Undo(const run::Journal& journal, RecordingSink& sink,
                            run::JournalWriter* own = nullptr, unsigned workers = 1) {
  const run::WalkJobs jobs{workers, platform::NewSystemFileServices};
  return run::UndoRun(journal, sink, platform::SystemFileServices(), own, jobs);
}

}  // namespace quindova::testsupport
