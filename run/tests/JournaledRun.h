#pragma once

// Runs that write a journal, and undos of them, on the system's file services: what the undo
// tests of every platform share.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

// A run as the program makes one, journaled in the user's runs folder.
inline run::RunResult RunInRunsFolder(const run::RunOptions& options, run::LogSink& sink,
                                      platform::FileServices& files,
                                      const run::WalkJobs& jobs = {}) {
  platform::Status started;
  std::unique_ptr<run::JournalWriter> journal = run::StartJournal(
      run::JournalPlace{}, run::NewJournalHeader(options.pattern, false), started);
  EXPECT_TRUE(journal) << started.reason;
  run::RunResult result;
  run::RunBatch(options, sink, files, &result, journal.get(), jobs);
  if (!result.stopped) journal->MarkComplete();
  EXPECT_TRUE(run::EndJournal(run::JournalPlace{}, std::move(journal)).ok());
  return result;
}

// A plain undo as the program makes one: the newest run with changes not settled, journaled
// in the user's runs folder. No value when there was no run to undo.
inline std::optional<run::UndoResult> PlainUndo(run::LogSink& sink, platform::FileServices& files,
                                                const run::WalkJobs& jobs = {}) {
  run::Journal journal;
  platform::Status unreadable;
  const std::optional<std::string> path =
      run::NewestRunToUndo(run::DefaultJournalFolder(), nullptr, &journal, &unreadable);
  EXPECT_TRUE(unreadable.ok()) << unreadable.reason;
  if (!path) return std::nullopt;
  platform::Status started;
  std::unique_ptr<run::JournalWriter> own =
      run::StartJournal(run::JournalPlace{}, run::NewJournalHeader(*path, true), started);
  EXPECT_TRUE(own) << started.reason;
  const run::UndoResult result = run::UndoRun(journal, sink, files, own.get(), jobs);
  if (!result.stopped) own->MarkComplete();
  EXPECT_TRUE(run::EndJournal(run::JournalPlace{}, std::move(own)).ok());
  return result;
}

}  // namespace quindova::testsupport
