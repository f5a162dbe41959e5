#include "run/RunBatch.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "run/Attributes.h"
#include "run/FolderQueue.h"
#include "run/LogLine.h"
#include "run/NameTransform.h"
#include "run/ParallelWalk.h"
#include "run/PreviewFileServices.h"
#include "run/WalkSteps.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;
using platform::Status;

// A folder's listing with the changes planned for (a batch of) its entries.
struct FolderPlan {
  const std::string* folder = nullptr;  // the queue node's path, alive while the plan is
  std::vector<ListedEntry> entries;
  std::vector<PlannedChange> planned;  // for entries [first, first + planned.size())
  std::vector<std::string> newNames;   // the same; buffers reused batch to batch
  bool gone = false;                   // listed ahead, it was no folder any more
};

// One run's walk: the queue, the counts, and the buffers reused for every entry. Changes are
// planned, journaled durably, then made: a big folder a batch of entries at a time, small
// folders together with the next few small folders waiting in the queue, so that a tree of
// many small folders costs one durable write per few thousand entries, not one per folder.
class Walk {
 public:
  Walk(const RunOptions& options, LogSink& log, FileServices& files, JournalWriter* journal,
       const OwnJournal* own, RunResult& result, std::string firstFolder, std::string mask)
      : options_(options),
        log_(log),
        files_(files),
        journal_(journal),
        own_(own),
        result_(result),
        desiredWord_(DesiredWord(options)),
        mask_(std::move(mask)),
        queue_(std::move(firstFolder)) {}

  // Treats the first folder, whose listing the match test already made, then every folder
  // queued after it.
  void Run(std::vector<ListedEntry> listing) {
    for (;;) {
      if (journal_ && listing.size() < kBatchEntries) {
        TreatSmallFolders(std::move(listing));
      } else {
        TreatFolder(std::move(listing));
      }
      listing = {};  // a huge folder's listing is freed before the next one is read
      do {
        if (result_.stopped) return;
        if (!queue_.MoveToNext()) return;
        result_.foldersQueued = queue_.Waiting();
      } while (!ListCurrent(listing));
    }
  }

  // Lists the current folder into `listing`. False when it is there but cannot be read: its
  // line says why, and the walk goes on with the next folder. One that has gone (the run
  // renamed it, or it was removed) has nothing to treat.
  bool ListCurrent(std::vector<ListedEntry>& listing) {
    Status status;
    listing = files_.ListFolder(queue_.Current().path, mask_, status);
    if (status.noFolder()) NoteGone(queue_.Current());
    if (status.ok() || status.noFolder()) return true;
    UnreadFolderLine(queue_.Current().path, status, line_);
    ++result_.folderFailures;
    GiveLine(true);
    if (log_.StopRequested()) result_.stopped = true;
    EndFolder();
    return false;
  }

 private:
  // The current folder, a batch at a time.
  void TreatFolder(std::vector<ListedEntry> entries) {
    FolderPlan& plan = PlanSlot(0);
    plan.folder = &queue_.Current().path;
    plan.entries = std::move(entries);
    StartFolder(plan);
    for (std::size_t first = 0; first < plan.entries.size() && !result_.stopped;
         first += kBatchEntries) {
      const std::size_t count = std::min(kBatchEntries, plan.entries.size() - first);
      PlanBatch(plan, first, count);
      if (!DeliverLines()) break;
      JournalBatch(plan, first);
      if (!CommitJournal()) break;
      MakeBatch(plan, first);
    }
    EndFolder();
  }

  // The current folder, small, and the small folders waiting after it: listed ahead (none
  // of them lies inside another of them, and none is changed before its own turn), planned
  // and journaled with one durable write, then treated one by one in queue order.
  void TreatSmallFolders(std::vector<ListedEntry> entries) {
    std::size_t count = 0;
    std::size_t planned = entries.size();
    FolderPlan& current = PlanSlot(count++);
    current.folder = &queue_.Current().path;
    current.entries = std::move(entries);
    for (const sct* next = queue_.Current().next.get(); next && count < kGroupFolders;
         next = next->next.get()) {
      Status status;
      std::vector<ListedEntry> ahead = files_.ListFolder(next->path, mask_, status);
      // A folder that does not fit is listed again in its own turn, and so is one holding a
      // file that may also be named in a folder before it: its word must be read after that
      // folder's changes, as in its own turn. One that could not be read is tried again
      // then, and reported if it still cannot be.
      if (!status.ok() && !status.noFolder()) break;
      if (planned + ahead.size() > kBatchEntries || HoldsSharedFile(ahead)) break;
      planned += ahead.size();
      FolderPlan& plan = PlanSlot(count++);
      plan.folder = &next->path;
      plan.entries = std::move(ahead);
      plan.gone = status.noFolder();
    }
    if (!DeliverLines()) return EndFolder();
    for (std::size_t i = 0; i < count; ++i) {
      PlanBatch(plans_[i], 0, plans_[i].entries.size());
      JournalBatch(plans_[i], 0);
    }
    if (!CommitJournal()) return EndFolder();
    for (std::size_t i = 0; i < count && !result_.stopped; ++i) {
      if (i > 0) {
        queue_.MoveToNext();
        result_.foldersQueued = queue_.Waiting();
        // Counted in its turn, as when listed then.
        if (plans_[i].gone) NoteGone(queue_.Current());
      }
      StartFolder(plans_[i]);
      MakeBatch(plans_[i], 0);
      EndFolder();
    }
    for (std::size_t i = 0; i < count; ++i) plans_[i].entries = {};
  }

  // A queued folder whose listing found none: one the run renamed after queuing it was not
  // walked. (Whatever else took a folder away is no concern of the run's.)
  void NoteGone(const sct& folder) {
    if (folder.renamed) ++result_.renamedFoldersNotWalked;
  }

  FolderPlan& PlanSlot(std::size_t index) {
    if (plans_.size() <= index) plans_.resize(index + 1);
    return plans_[index];
  }

  void StartFolder(const FolderPlan& plan) {
    // Every line of the folder starts with its path: made safe to show once, not per line.
    escapedFolder_.clear();
    AppendEscapedPath(escapedFolder_, *plan.folder);
  }

  void EndFolder() {
    ++result_.foldersListed;
    log_.OnProgress(result_);
  }

  // Computes the new names of entries [first, first + count) and whether their flags change;
  // touches no file.
  void PlanBatch(FolderPlan& plan, std::size_t first, std::size_t count) {
    PlanEntries(options_, plan.entries, first, count, plan.planned, plan.newNames);
  }

  // Adds the planned changes of the batch that starts at `first` to the journal; without one
  // (a dry run), marks the entries that hold where it would be.
  void JournalBatch(FolderPlan& plan, std::size_t first) {
    if (!journal_) {
      MarkOwnJournal(files_, own_, *plan.folder, plan.entries, first, plan.planned);
      return;
    }
    PlanStoredFlags(files_, own_, *plan.folder, plan.entries, first, desiredWord_, plan.planned);
    JournalPlanned(*journal_, *plan.folder, plan.entries, first, plan.planned, plan.newNames);
  }

  // Sends on the lines of the batches made so far before the next is journaled and made;
  // false, ending the run, when the log cannot take them.
  bool DeliverLines() {
    if (log_.DeliverLines()) return true;
    result_.stopped = true;
    return false;
  }

  // Makes what was added to the journal durable. False, ending the run, when it cannot:
  // nothing may change that the journal does not hold.
  bool CommitJournal() {
    if (!journal_) return true;
    const Status committed = journal_->Commit();
    if (committed.ok()) return true;
    result_.journalFailure = committed.reason;
    result_.stopped = true;
    return false;
  }

  // Makes the changes of the batch that starts at `first`, entry by entry, each with its line.
  void MakeBatch(const FolderPlan& plan, std::size_t first) {
    for (std::size_t i = 0; i < plan.planned.size(); ++i) {
      if (!log_.MayChangeNext()) {
        result_.stopped = true;
        return;
      }
      TreatEntry(*plan.folder, plan.entries[first + i], plan.planned[i], plan.newNames[i]);
      if (log_.StopRequested()) {
        result_.stopped = true;
        return;
      }
    }
  }

  void TreatEntry(const std::string& folder, const ListedEntry& entry, const PlannedChange& change,
                  const std::string& newName) {
    if (journal_ && change.journalNumber != PlannedChange::kNotJournaled) {
      journal_->NoteMade(change.journalNumber);
    }
    TreatListedEntry(files_, folder, escapedFolder_, entry, change, newName, desiredWord_, line_,
                     outcome_);
    if (outcome_.subfolder) {
      queue_.Append(std::move(*outcome_.subfolder), outcome_.renamed);
      result_.foldersQueued = queue_.Waiting();
    }
    if (outcome_.renamed) ++result_.renamed;
    if (outcome_.renameFailed) {
      ++result_.renameFailures;
      NoteFailure(change, true);
    }
    if (outcome_.attributesChanged) ++result_.attributesChanged;
    if (outcome_.attributesFailed) {
      ++result_.attributeFailures;
      NoteFailure(change, false);
    }
    if (outcome_.folderFailed) ++result_.folderFailures;
    GiveLine(outcome_.renameFailed || outcome_.attributesFailed || outcome_.folderFailed);
    if (++result_.entriesListed % kProgressEvery == 0) log_.OnProgress(result_);
  }

  void GiveLine(bool failed) {
    if (failed) result_.NoteFailedLine(linesGiven_, line_);
    log_.AppendLine(line_);
    ++linesGiven_;
  }

  void NoteFailure(const PlannedChange& change, bool rename) {
    if (journal_ && change.journalNumber != PlannedChange::kNotJournaled) {
      journal_->NoteFailure(change.journalNumber, rename);
    }
  }

  const RunOptions& options_;
  LogSink& log_;
  FileServices& files_;
  JournalWriter* journal_;
  std::uint64_t linesGiven_ = 0;
  const OwnJournal* own_;
  RunResult& result_;
  const std::uint32_t desiredWord_;
  const std::string mask_;
  FolderQueue queue_;
  std::vector<FolderPlan> plans_;  // the folder, or the small folders, under way
  std::string escapedFolder_;      // the current folder's path as lines show it
  std::string line_;
  EntryOutcome outcome_;
};

}  // namespace

std::string WhyNothingMatched(const Status& listed, std::string_view pattern) {
  std::string words;
  if (listed.ok()) {
    words = "no entry matches ";
    AppendEscapedPath(words, pattern);
    return words;
  }
  words = listed.noFolder() ? "no such folder: " : "cannot read the folder: ";
  AppendEscapedPath(words, pattern.substr(0, platform::FolderPartLength(pattern)));
  if (!listed.noFolder()) words += " (" + listed.reason + ")";
  return words;
}

bool CanChange(const RunOptions& options) {
  return options.modifyName || options.acceptAny || options.acceptHidden || options.acceptSystem ||
         options.acceptReadOnly || options.acceptArchive;
}

bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result, JournalWriter* journal) {
  return RunBatch(options, log, files, result, journal, WalkJobs{});
}

unsigned DefaultWalkWorkers() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

namespace {

// The run, with `journalPath` the journal it writes or, for a dry run, would write.
bool RunWalk(const RunOptions& options, LogSink& log, platform::FileServices& files,
             RunResult* result, JournalWriter* journal, const WalkJobs& jobs,
             const std::string& journalPath) {
  RunResult local;
  RunResult& counts = result ? *result : local;
  counts = RunResult{};
  // A big folder's listing is spread over the walk's workers; folders stay open only while
  // the run needs them.
  WalkJobs used = jobs;
  used.workers = std::min(jobs.workers, files.MostInstancesAtOnce());
  const bool parallel = used.workers > 1 && used.newFileServices;
  const platform::ServicesForRun inUse(files, parallel ? used.workers : 1);

  // The folder ends at the last path separator; a pattern without one names entries of the
  // current folder, and its lines and queued folders stay relative to it.
  const std::size_t maskStart = platform::FolderPartLength(options.pattern);
  std::string folder = options.pattern.substr(0, maskStart);
  std::string mask = options.pattern.substr(maskStart);

  // The match test's listing is the first folder's listing: same folder, same mask, and
  // nothing happens between the two.
  // With several workers, one treats a big folder's first entries while the words of the
  // later ones are still being read.
  std::shared_ptr<platform::WordsToCome> later;
  std::vector<ListedEntry> firstListing =
      parallel ? files.ListFolderEarly(folder, mask, counts.patternFolder, later)
               : files.ListFolder(folder, mask, counts.patternFolder);
  if (firstListing.empty()) return false;
  counts.matched = true;

  // The run never renames or re-flags the journal it writes, nor the folders on its path.
  std::optional<OwnJournal> own;
  if (!journalPath.empty()) own.emplace(files, journalPath);
  const OwnJournal* ownJournal = own ? &*own : nullptr;

  if (parallel) {
    RunParallelWalk(options, log, files, journal, ownJournal, used, counts, std::move(folder),
                    std::move(mask), std::move(firstListing), std::move(later));
    return true;
  }
  Walk walk(options, log, files, journal, ownJournal, counts, std::move(folder), std::move(mask));
  walk.Run(std::move(firstListing));
  return true;
}

}  // namespace

bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result, JournalWriter* journal, const WalkJobs& jobs) {
  return RunWalk(options, log, files, result, journal, jobs,
                 journal ? journal->path() : std::string());
}

bool PreviewBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
                  RunResult* result, const std::string& journalPath) {
  PreviewFileServices preview(files);
  return RunWalk(options, log, preview, result, nullptr, WalkJobs{}, journalPath);
}

}  // namespace quindova::run
