#include "run/ParallelWalk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "run/Attributes.h"
#include "run/LogLine.h"
#include "run/WalkSteps.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;

// What one entry's treatment did, as the lines' reader replays it into the counts.
enum OutcomeBit : std::uint8_t {
  kRenamed = 1,
  kAttributesChanged = 2,
  kRenameFailed = 4,
  kAttributesFailed = 8,
  kQueuedSubfolder = 16,
  kFolderFailed = 32,
};

// A subfolder to walk, under its listed name, and whether its entry was renamed.
struct QueuedFolder {
  std::string path;
  bool renamed = false;
};

// A batch of one folder's entries: planned by its worker, journaled by the reader, treated
// by the worker, then read out.
struct Batch {
  std::size_t first = 0;
  std::size_t count = 0;
  std::vector<PlannedChange> planned;
  std::vector<std::string> newNames;
  bool journaling = false;  // the reader is writing its changes to the journal
  bool journaled = false;   // its changes are durable in the journal: they may be made
  bool done = false;        // its worker is through with it
  // Filled by the worker before `done`, for the entries it treated.
  std::string lines;
  std::vector<std::size_t> lineEnds;
  std::vector<std::uint8_t> outcomes;
  std::vector<QueuedFolder> subfolders;  // in entry order
};

// One queued folder.
struct Folder {
  explicit Folder(std::string folderPath, bool renamedByRun = false)
      : path(std::move(folderPath)), renamed(renamedByRun) {}
  const std::string path;
  const bool renamed;  // the run renamed it right after queuing it under `path`
  bool gone = false;   // its listing found no folder: its worker's, read once it is treated
  std::vector<ListedEntry> entries;  // its worker's, and the reader's while a batch waits
  // A big folder's words, when they come after the names: filled in, by its worker, before
  // the entries are planned.
  std::shared_ptr<platform::WordsToCome> later;
  std::deque<std::unique_ptr<Batch>> batches;
  bool allPlanned = false;   // no further batch will come
  bool treated = false;      // its worker is through with it
  platform::Status failure;  // why it is there but could not be listed, if so
  // Read out of its batches, queued once the folder is through: a later entry's rename may
  // still give one of these paths to another folder, and the walk on one thread lists them
  // only after that.
  std::vector<QueuedFolder> subfolders;
};

class ParallelWalk {
 public:
  ParallelWalk(const RunOptions& options, LogSink& log, JournalWriter* journal,
               const OwnJournal* own, RunResult& result, std::string mask, unsigned workers)
      : workers_(workers),
        options_(options),
        log_(log),
        journal_(journal),
        own_(own),
        result_(result),
        desiredWord_(DesiredWord(options)),
        mask_(std::move(mask)) {}

  void Run(FileServices& files, const WalkJobs& jobs, std::string firstFolder,
           std::vector<ListedEntry> firstListing, std::shared_ptr<platform::WordsToCome> later) {
    auto first = std::make_unique<Folder>(std::move(firstFolder));
    first->entries = std::move(firstListing);
    first->later = std::move(later);
    Folder* firstTaken = first.get();
    folders_.push_back(std::move(first));
    taken_ = 1;

    std::vector<std::unique_ptr<FileServices>> owned;
    for (unsigned i = 1; i < jobs.workers; ++i) {
      owned.push_back(jobs.newFileServices());
      owned.back()->ShareListings(jobs.workers);
    }
    std::vector<std::thread> workers;
    try {
      workers.emplace_back([this, &files, firstTaken] { Work(files, firstTaken); });
      for (auto& services : owned) {
        workers.emplace_back([this, &services] { Work(*services, nullptr); });
      }
      Read();
    } catch (...) {
      Fail(std::current_exception());
    }
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workChanged_.notify_all();
    for (std::thread& worker : workers) worker.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // ---- Workers ----

  void Work(FileServices& files, Folder* folder) {
    std::vector<Held> group;
    try {
      std::uint64_t index = 0;
      if (folder) TreatGroup(files, *folder, 0, true, group);
      while ((folder = Take(index)) != nullptr) TreatGroup(files, *folder, index, false, group);
    } catch (...) {
      Fail(std::current_exception());
      // What was treated of the folders in hand is still read out.
      for (const Held& held : group) {
        if (held.folder) Abandon(*held.folder);
      }
    }
  }

  // A folder a worker took, listed; `relist` when its listing must be made again once every
  // earlier folder is through.
  struct Held {
    Folder* folder = nullptr;
    std::uint64_t index = 0;
    bool relist = false;
    Batch* ahead = nullptr;  // its only batch, journaled with the group's
  };

  // Treats `first` and, when it is small, the small folders waiting right after it: listed
  // ahead (none lies inside another, none is changed before its turn) and journaled with one
  // durable write, then treated one by one in queue order.
  void TreatGroup(FileServices& files, Folder& first, std::uint64_t index, bool listed,
                  std::vector<Held>& group) {
    group.clear();
    // Held before it is listed, so that a failure still hands every taken folder back.
    group.push_back({&first, index, false, nullptr});
    bool counts = listed || ListAhead(files, first, index);
    group.back().relist = !counts;
    std::size_t entries = first.entries.size();
    const std::size_t most = GroupLimit();
    while (counts && entries < kBatchEntries && group.size() < most) {
      std::uint64_t nextIndex = 0;
      Folder* next = TryTake(nextIndex);
      if (!next) break;
      group.push_back({next, nextIndex, false, nullptr});
      counts = ListAhead(files, *next, nextIndex);
      group.back().relist = !counts;
      entries += next->entries.size();
    }
    SubmitAhead(files, group);
    for (Held& held : group) {
      if (held.ahead) {
        TreatAhead(files, *held.folder, *held.ahead);
      } else if (held.folder->allPlanned) {
        FinishFolder(*held.folder);  // listed nothing
      } else {
        TreatFolder(files, *held.folder, held.index, held.relist);
      }
      held.folder = nullptr;  // through with it: the reader may read it out and free it
    }
    group.clear();
  }

  // Lists `folder`; false when the listing must be made again once every earlier folder is
  // through: a file that may also be named in an earlier folder has the word that folder's
  // changes leave.
  // A folder that could not be read is tried again then, and reported if it still cannot be.
  // A big folder's words may come after its names, read while its first entries are
  // treated: each is read before any change of the folder that could show in it (see
  // PlanBatch), and every earlier folder is through, so nothing else can.
  bool ListAhead(FileServices& files, Folder& folder, std::uint64_t index) {
    const std::uint64_t emittedBefore = Emitted();
    platform::Status status;
    folder.entries = files.ListFolderEarly(folder.path, mask_, status, folder.later);
    if (!status.ok() && !status.noFolder()) return false;
    // Final: a folder whose parent is through cannot come back under its name.
    folder.gone = status.noFolder();
    if (emittedBefore == index) return true;
    FillWords(folder, folder.entries.size());
    return !HoldsSharedFile(folder.entries);
  }

  static void FillWords(Folder& folder, std::size_t end) {
    if (folder.later) folder.later->Fill(folder.entries, end);
  }

  // How many folders one worker takes at most: a fair share of those waiting.
  std::size_t GroupLimit() {
    const std::lock_guard lock(mutex_);
    const std::uint64_t waiting = base_ + folders_.size() - taken_;
    return static_cast<std::size_t>(std::min<std::uint64_t>(kGroupFolders, 1 + waiting / workers_));
  }

  // The next folder nobody took yet, if one waits.
  Folder* TryTake(std::uint64_t& index) {
    const std::lock_guard lock(mutex_);
    if (stopping_ || taken_ == base_ + folders_.size()) return nullptr;
    index = taken_++;
    return folders_[index - base_].get();
  }

  // Plans the small folders of the group listed for good, and hands their batches to the
  // reader together.
  void SubmitAhead(FileServices& files, std::vector<Held>& group) {
    std::vector<std::unique_ptr<Batch>> batches(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Folder& folder = *group[i].folder;
      if (group[i].relist || folder.entries.empty() || folder.entries.size() > kBatchEntries) {
        continue;
      }
      batches[i] = std::make_unique<Batch>();
      batches[i]->count = folder.entries.size();
      PlanEntries(options_, folder.entries, 0, batches[i]->count, batches[i]->planned,
                  batches[i]->newNames);
      if (journal_) {
        PlanStoredFlags(files, own_, folder.path, folder.entries, 0, desiredWord_,
                        batches[i]->planned);
      }
    }
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < group.size(); ++i) {
      Folder& folder = *group[i].folder;
      if (group[i].relist) continue;
      if (batches[i]) {
        group[i].ahead = batches[i].get();
        folder.batches.push_back(std::move(batches[i]));
        folder.allPlanned = true;
      } else if (folder.entries.empty()) {
        folder.allPlanned = true;
      }
    }
    readerWake_.notify_one();
  }

  void TreatAhead(FileServices& files, Folder& folder, Batch& batch) {
    if (WaitJournaled(batch)) TreatBatch(files, folder, batch);
    FinishFolder(folder);
  }

  void Abandon(Folder& folder) {
    const std::lock_guard lock(mutex_);
    for (auto& batch : folder.batches) {
      if (batch) batch->done = true;
    }
    folder.allPlanned = true;
    folder.treated = true;
    readerWake_.notify_one();
  }

  // The next folder of the queue nobody took yet, waiting until there is one; null when the
  // walk is over or stopping.
  Folder* Take(std::uint64_t& index) {
    std::unique_lock lock(mutex_);
    workChanged_.wait(lock, [&] { return stopping_ || taken_ < base_ + folders_.size(); });
    if (stopping_) return nullptr;
    index = taken_++;
    return folders_[index - base_].get();
  }

  // A folder a batch at a time; with `relist`, listed again once every earlier folder is
  // through. The next batch is handed to the reader before this one is treated, so that it
  // is journaled as soon as this one's lines are read out.
  void TreatFolder(FileServices& files, Folder& folder, std::uint64_t index, bool relist) {
    if (relist) {
      if (!WaitForEarlierFolders(index)) return FinishFolder(folder);
      folder.entries = files.ListFolderEarly(folder.path, mask_, folder.failure, folder.later);
      // One that has gone (renamed by the run, or removed) has nothing to treat.
      folder.gone = folder.failure.noFolder();
      if (folder.gone) folder.failure = platform::Status::Success();
    }
    Batch* next = PlanBatch(files, folder, 0);
    while (next) {
      Batch& batch = *next;
      next = PlanBatch(files, folder, batch.first + batch.count);
      if (!WaitJournaled(batch) || !TreatBatch(files, folder, batch)) break;
    }
    // A batch handed over but not treated is given back once the reader is through with it.
    if (next) WaitJournaled(*next);
    FinishFolder(folder);
  }

  // Plans the batch of `folder` that starts at `first` and hands it to the reader to
  // journal; null when the folder has no entry from there.
  Batch* PlanBatch(FileServices& files, Folder& folder, std::size_t first) {
    if (first >= folder.entries.size()) return nullptr;
    auto owned = std::make_unique<Batch>();
    Batch& batch = *owned;
    batch.first = first;
    batch.count = std::min(kBatchEntries, folder.entries.size() - first);
    FillWords(folder, first + batch.count);
    PlanEntries(options_, folder.entries, first, batch.count, batch.planned, batch.newNames);
    // Flags given to a file with further names show in the words of those names: the
    // folder's later words are read before such a change, as when read with the names.
    if (folder.later && ChangesSharedFlags(folder.entries, first, batch.planned)) {
      FillWords(folder, folder.entries.size());
    }
    if (journal_) {
      PlanStoredFlags(files, own_, folder.path, folder.entries, first, desiredWord_, batch.planned);
    }
    const std::lock_guard lock(mutex_);
    folder.batches.push_back(std::move(owned));
    readerWake_.notify_one();
    return &batch;
  }

  // Makes the batch's changes entry by entry, each with its line; false when the walk stops.
  bool TreatBatch(FileServices& files, const Folder& folder, Batch& batch) {
    std::string escapedFolder;
    AppendEscapedPath(escapedFolder, folder.path);
    std::string line;
    EntryOutcome outcome;
    for (std::size_t i = 0; i < batch.count && !stopping_; ++i) {
      if (!log_.MayChangeNext()) {
        StopBeforeNextEntry();
        break;
      }
      TreatListedEntry(files, folder.path, escapedFolder, folder.entries[batch.first + i],
                       batch.planned[i], batch.newNames[i], desiredWord_, line, outcome);
      Record(batch, line, outcome);
    }
    return !BatchDone(batch);
  }

  std::uint64_t Emitted() {
    const std::lock_guard lock(mutex_);
    return base_;
  }

  bool WaitForEarlierFolders(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    workChanged_.wait(lock, [&] { return stopping_ || base_ == index; });
    return !stopping_;
  }

  bool WaitJournaled(Batch& batch) {
    std::unique_lock lock(mutex_);
    // A batch the reader is journaling is still read by it, so the worker waits for that too.
    workChanged_.wait(lock, [&] { return batch.journaled || (stopping_ && !batch.journaling); });
    if (batch.journaled && !stopping_) return true;
    batch.done = true;
    readerWake_.notify_one();
    return false;
  }

  static void Record(Batch& batch, const std::string& line, EntryOutcome& outcome) {
    batch.lines += line;
    batch.lineEnds.push_back(batch.lines.size());
    std::uint8_t bits = 0;
    if (outcome.renamed) bits |= kRenamed;
    if (outcome.attributesChanged) bits |= kAttributesChanged;
    if (outcome.renameFailed) bits |= kRenameFailed;
    if (outcome.attributesFailed) bits |= kAttributesFailed;
    if (outcome.folderFailed) bits |= kFolderFailed;
    if (outcome.subfolder) {
      bits |= kQueuedSubfolder;
      batch.subfolders.push_back({std::move(*outcome.subfolder), outcome.renamed});
    }
    batch.outcomes.push_back(bits);
  }

  // Marks the batch treated; true when the walk is stopping.
  bool BatchDone(Batch& batch) {
    const std::lock_guard lock(mutex_);
    batch.done = true;
    readerWake_.notify_one();
    return stopping_;
  }

  void FinishFolder(Folder& folder) {
    folder.entries = {};
    folder.later.reset();
    const std::lock_guard lock(mutex_);
    folder.allPlanned = true;
    folder.treated = true;
    readerWake_.notify_one();
  }

  // The log told this worker to stop before its next entry: every worker stops between two
  // entries, and the reader gives out the lines in hand. The batch left short tells the
  // reader that the walk was stopped.
  void StopBeforeNextEntry() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workChanged_.notify_all();
    readerWake_.notify_one();
  }

  void Fail(std::exception_ptr failure) {
    {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = failure;
      stopping_ = true;
    }
    workChanged_.notify_all();
    readerWake_.notify_one();
  }

  // ---- The reader: journal and lines, in the walk's order ----

  void Read() {
    std::vector<std::pair<Folder*, Batch*>> toJournal;
    std::unique_lock lock(mutex_);
    for (;;) {
      toJournal.clear();
      // The next batches are journaled, and so may be changed, only once the lines of every
      // batch journaled before have been read out and sent on: a log that broke stops the
      // walk with one batch's changes unlogged at most, as on one thread.
      if (!stopping_ && batchesRead_ >= batchesJournaled_) CollectToJournal(toJournal);
      if (!toJournal.empty()) {
        batchesJournaled_ += toJournal.size();
        lock.unlock();
        const bool committed = JournalBatches(toJournal);
        lock.lock();
        for (auto& entry : toJournal) {
          entry.second->journaling = false;
          entry.second->journaled = committed;
        }
        if (!committed) stopping_ = true;
        workChanged_.notify_all();
        continue;
      }
      if (ReadOut(lock)) continue;
      if (stopping_ ? base_ == taken_ : base_ == taken_ && folders_.empty()) return;
      readerWake_.wait(lock);
    }
  }

  // The batches planned in order since the last call: every earlier batch is journaled.
  // They hold at most as many entries as one batch on one thread, so that a log that broke
  // leaves no more changes unlogged than there.
  void CollectToJournal(std::vector<std::pair<Folder*, Batch*>>& toJournal) {
    std::size_t entries = 0;
    while (journalFolder_ < taken_) {
      Folder& folder = *folders_[journalFolder_ - base_];
      if (journalBatch_ < folder.batches.size()) {
        const std::size_t count = folder.batches[journalBatch_]->count;
        if (!toJournal.empty() && entries + count > kBatchEntries) return;
        entries += count;
        Batch* batch = folder.batches[journalBatch_++].get();
        batch->journaling = true;
        toJournal.emplace_back(&folder, batch);
        continue;
      }
      if (!folder.allPlanned) return;
      ++journalFolder_;
      journalBatch_ = 0;
    }
  }

  // Sends on the lines read out so far, then adds the batches' changes to the journal and
  // makes them durable; false, stopping the walk, when either fails.
  bool JournalBatches(const std::vector<std::pair<Folder*, Batch*>>& batches) {
    if (!log_.DeliverLines()) {
      result_.stopped = true;
      return false;
    }
    if (!journal_) return true;
    for (auto& [folder, batch] : batches) {
      JournalPlanned(*journal_, folder->path, folder->entries, batch->first, batch->planned,
                     batch->newNames);
    }
    const platform::Status committed = journal_->Commit();
    if (committed.ok()) return true;
    result_.journalFailure = committed.reason;
    result_.stopped = true;
    return false;
  }

  // Gives out the next batch's lines, or ends the next folder, when its worker is through
  // with it; false when there is nothing to give out yet.
  bool ReadOut(std::unique_lock<std::mutex>& lock) {
    if (folders_.empty() || base_ == taken_) return false;
    Folder& folder = *folders_.front();
    if (readBatch_ < folder.batches.size()) {
      Batch* batch = folder.batches[readBatch_].get();
      if (!batch->done) return false;
      lock.unlock();
      StartReading();
      ReplayBatch(*batch);
      lock.lock();
      for (QueuedFolder& queued : batch->subfolders) folder.subfolders.push_back(std::move(queued));
      folder.batches[readBatch_++].reset();
      ++batchesRead_;
      if (stopRequested_) stopping_ = true;
      workChanged_.notify_all();
      return true;
    }
    if (!folder.treated) return false;
    lock.unlock();
    StartReading();
    if (!folder.failure.ok()) ReportUnread(folder);
    if (folder.gone && folder.renamed) ++result_.renamedFoldersNotWalked;
    ++result_.foldersListed;
    log_.OnProgress(result_);
    lock.lock();
    for (QueuedFolder& queued : folder.subfolders) {
      folders_.push_back(std::make_unique<Folder>(std::move(queued.path), queued.renamed));
    }
    folders_.pop_front();
    ++base_;
    readBatch_ = 0;
    readingStarted_ = false;
    if (journalFolder_ < base_) {
      journalFolder_ = base_;
      journalBatch_ = 0;
    }
    workChanged_.notify_all();
    return true;
  }

  // The queue count as the walk on one thread shows it when it moves to the next folder.
  void StartReading() {
    if (readingStarted_) return;
    readingStarted_ = true;
    if (base_ > 0) result_.foldersQueued = appended_ - base_;
  }

  void ReplayBatch(const Batch& batch) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < batch.outcomes.size(); ++i) {
      const std::uint8_t bits = batch.outcomes[i];
      if (journal_ && batch.planned[i].journalNumber != PlannedChange::kNotJournaled) {
        journal_->NoteMade(batch.planned[i].journalNumber);
      }
      if (bits & kQueuedSubfolder) {
        ++appended_;
        result_.foldersQueued = appended_ - base_;
      }
      if (bits & kRenamed) ++result_.renamed;
      if (bits & kRenameFailed) {
        ++result_.renameFailures;
        NoteFailure(batch.planned[i], true);
      }
      if (bits & kAttributesChanged) ++result_.attributesChanged;
      if (bits & kAttributesFailed) {
        ++result_.attributeFailures;
        NoteFailure(batch.planned[i], false);
      }
      if (bits & kFolderFailed) ++result_.folderFailures;
      const std::string_view line =
          std::string_view(batch.lines).substr(lineStart, batch.lineEnds[i] - lineStart);
      if (bits & (kRenameFailed | kAttributesFailed | kFolderFailed)) {
        result_.NoteFailedLine(linesGiven_, line);
      }
      log_.AppendLine(line);
      ++linesGiven_;
      lineStart = batch.lineEnds[i];
      if (++result_.entriesListed % kProgressEvery == 0) log_.OnProgress(result_);
      AskStop();
    }
    if (batch.outcomes.size() < batch.count) result_.stopped = true;
  }

  // The line of a folder that is there but could not be listed, where its listing's lines
  // would have come.
  void ReportUnread(const Folder& folder) {
    std::string line;
    UnreadFolderLine(folder.path, folder.failure, line);
    ++result_.folderFailures;
    result_.NoteFailedLine(linesGiven_, line);
    log_.AppendLine(line);
    ++linesGiven_;
    AskStop();
  }

  // After each line: the lines already in hand are still given out; no further change is
  // made.
  void AskStop() {
    if (stopRequested_ || !log_.StopRequested()) return;
    stopRequested_ = true;
    result_.stopped = true;
    // Workers see it between two entries at once; waiters are woken once the batch is read
    // out, under the lock.
    stopping_.store(true);
  }

  void NoteFailure(const PlannedChange& change, bool rename) {
    if (journal_ && change.journalNumber != PlannedChange::kNotJournaled) {
      journal_->NoteFailure(change.journalNumber, rename);
    }
  }

  const unsigned workers_;
  const RunOptions& options_;
  LogSink& log_;
  JournalWriter* const journal_;
  const OwnJournal* const own_;
  RunResult& result_;
  const std::uint32_t desiredWord_;
  const std::string mask_;

  std::mutex mutex_;
  std::condition_variable workChanged_;  // for the workers
  std::condition_variable readerWake_;   // for the reader
  // Guarded by mutex_: the folders not yet read out, from the `base_`th folder of the walk.
  std::deque<std::unique_ptr<Folder>> folders_;
  std::uint64_t base_ = 0;
  std::uint64_t taken_ = 0;  // folders handed to a worker
  // Set under mutex_ so that no waiter misses it; read alone between two entries.
  std::atomic<bool> stopping_{false};
  std::exception_ptr failure_;

  // The reader's own.
  std::uint64_t journalFolder_ = 0;  // the next batch to journal
  std::size_t journalBatch_ = 0;
  std::size_t readBatch_ = 0;           // the next batch of the first folder to read out
  std::uint64_t batchesJournaled_ = 0;  // handed to the journal, in the walk's order
  std::uint64_t batchesRead_ = 0;       // read out, in the same order
  bool readingStarted_ = false;
  std::uint64_t appended_ = 0;  // folders queued after the first
  bool stopRequested_ = false;
  std::uint64_t linesGiven_ = 0;
};

}  // namespace

void RunParallelWalk(const RunOptions& options, LogSink& log, FileServices& files,
                     JournalWriter* journal, const OwnJournal* own, const WalkJobs& jobs,
                     RunResult& result, std::string firstFolder, std::string mask,
                     std::vector<ListedEntry> firstListing,
                     std::shared_ptr<platform::WordsToCome> later) {
  ParallelWalk walk(options, log, journal, own, result, std::move(mask), jobs.workers);
  walk.Run(files, jobs, std::move(firstFolder), std::move(firstListing), std::move(later));
}

}  // namespace quindova::run
