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
  std::vector<std::string> subfolders;  // in entry order
};

// One queued folder.
struct Folder {
  explicit Folder(std::string folderPath) : path(std::move(folderPath)) {}
  const std::string path;
  std::vector<ListedEntry> entries;  // its worker's, and the reader's while a batch waits
  std::deque<std::unique_ptr<Batch>> batches;
  bool allPlanned = false;  // no further batch will come
  bool treated = false;     // its worker is through with it
};

class ParallelWalk {
 public:
  ParallelWalk(const RunOptions& options, LogSink& log, JournalWriter* journal, RunResult& result,
               std::string mask)
      : options_(options),
        log_(log),
        journal_(journal),
        result_(result),
        desiredWord_(DesiredWord(options)),
        mask_(std::move(mask)) {}

  void Run(FileServices& files, const WalkJobs& jobs, std::string firstFolder,
           std::vector<ListedEntry> firstListing) {
    auto first = std::make_unique<Folder>(std::move(firstFolder));
    first->entries = std::move(firstListing);
    Folder* firstTaken = first.get();
    folders_.push_back(std::move(first));
    taken_ = 1;

    std::vector<std::unique_ptr<FileServices>> owned;
    for (unsigned i = 1; i < jobs.workers; ++i) owned.push_back(jobs.newFileServices());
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
    try {
      std::uint64_t index = 0;
      if (folder) TreatFolder(files, *folder, 0, true);
      while ((folder = Take(index)) != nullptr) TreatFolder(files, *folder, index, false);
    } catch (...) {
      Fail(std::current_exception());
      // What was treated of the folder in hand is still read out.
      if (folder) Abandon(*folder);
    }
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

  void TreatFolder(FileServices& files, Folder& folder, std::uint64_t index, bool listed) {
    std::string escapedFolder;
    AppendEscaped(escapedFolder, folder.path);
    if (!listed) {
      std::uint64_t emittedBefore = Emitted();
      folder.entries = files.ListFolder(folder.path, mask_);
      // A file that may also be named in a folder before this one has the word that folder's
      // changes left: the listing counts only when every earlier folder was through first.
      if (emittedBefore != index && HoldsSharedFile(folder.entries)) {
        if (!WaitForEarlierFolders(index)) return FinishFolder(folder);
        folder.entries = files.ListFolder(folder.path, mask_);
      }
    }
    std::string line;
    EntryOutcome outcome;
    for (std::size_t first = 0; first < folder.entries.size(); first += kBatchEntries) {
      auto owned = std::make_unique<Batch>();
      Batch& batch = *owned;
      batch.first = first;
      batch.count = std::min(kBatchEntries, folder.entries.size() - first);
      PlanEntries(options_, folder.entries, first, batch.count, batch.planned, batch.newNames);
      if (!Submit(folder, std::move(owned))) break;
      for (std::size_t i = 0; i < batch.count; ++i) {
        if (stopping_) break;
        const PlannedChange& change = batch.planned[i];
        TreatListedEntry(files, folder.path, escapedFolder, folder.entries[first + i], change,
                         batch.newNames[i], desiredWord_, line, outcome);
        Record(batch, line, outcome);
      }
      const bool stop = BatchDone(batch);
      if (stop) break;
    }
    FinishFolder(folder);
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

  // Hands the planned batch to the reader and waits until its changes are journaled; false
  // when the walk stops first.
  bool Submit(Folder& folder, std::unique_ptr<Batch> owned) {
    Batch& batch = *owned;
    std::unique_lock lock(mutex_);
    folder.batches.push_back(std::move(owned));
    readerWake_.notify_one();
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
    if (outcome.subfolder) {
      bits |= kQueuedSubfolder;
      batch.subfolders.push_back(std::move(*outcome.subfolder));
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
    const std::lock_guard lock(mutex_);
    folder.allPlanned = true;
    folder.treated = true;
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
      if (!stopping_) CollectToJournal(toJournal);
      if (!toJournal.empty()) {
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
  void CollectToJournal(std::vector<std::pair<Folder*, Batch*>>& toJournal) {
    while (journalFolder_ < taken_) {
      Folder& folder = *folders_[journalFolder_ - base_];
      if (journalBatch_ < folder.batches.size()) {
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

  // Adds the batches' changes to the journal and makes them durable; false, stopping the
  // walk, when that fails.
  bool JournalBatches(const std::vector<std::pair<Folder*, Batch*>>& batches) {
    if (!journal_) return true;
    for (auto& [folder, batch] : batches) {
      for (std::size_t i = 0; i < batch->count; ++i) {
        PlannedChange& change = batch->planned[i];
        const ListedEntry& entry = folder->entries[batch->first + i];
        const std::string& newName = batch->newNames[i];
        const bool renames = change.nameStep && !newName.empty() && newName != entry.name;
        if (!renames && !change.attributeStep) continue;
        change.journalNumber = journal_->Add(
            folder->path, entry.name, renames ? std::string_view(newName) : std::string_view(),
            entry.attributes,
            change.attributeStep ? std::optional<std::uint32_t>(desiredWord_) : std::nullopt);
      }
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
      for (std::string& path : batch->subfolders) {
        folders_.push_back(std::make_unique<Folder>(std::move(path)));
      }
      folder.batches[readBatch_++].reset();
      if (stopRequested_) stopping_ = true;
      workChanged_.notify_all();
      return true;
    }
    if (!folder.treated) return false;
    lock.unlock();
    StartReading();
    ++result_.foldersListed;
    log_.OnProgress(result_);
    lock.lock();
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
      log_.AppendLine(
          std::string_view(batch.lines).substr(lineStart, batch.lineEnds[i] - lineStart));
      lineStart = batch.lineEnds[i];
      if (++result_.entriesListed % kProgressEvery == 0) log_.OnProgress(result_);
      // The entries already in hand are still given out; no further change is made.
      if (!stopRequested_ && log_.StopRequested()) {
        stopRequested_ = true;
        result_.stopped = true;
        // Workers see it between two entries at once; waiters are woken once the batch is
        // read out, under the lock.
        stopping_.store(true);
      }
    }
    if (batch.outcomes.size() < batch.count) result_.stopped = true;
  }

  void NoteFailure(const PlannedChange& change, bool rename) {
    if (journal_ && change.journalNumber != PlannedChange::kNotJournaled) {
      journal_->NoteFailure(change.journalNumber, rename);
    }
  }

  const RunOptions& options_;
  LogSink& log_;
  JournalWriter* const journal_;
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
  std::size_t readBatch_ = 0;  // the next batch of the first folder to read out
  bool readingStarted_ = false;
  std::uint64_t appended_ = 0;  // folders queued after the first
  bool stopRequested_ = false;
};

}  // namespace

void RunParallelWalk(const RunOptions& options, LogSink& log, FileServices& files,
                     JournalWriter* journal, const WalkJobs& jobs, RunResult& result,
                     std::string firstFolder, std::string mask,
                     std::vector<ListedEntry> firstListing) {
  ParallelWalk walk(options, log, journal, result, std::move(mask));
  walk.Run(files, jobs, std::move(firstFolder), std::move(firstListing));
}

}  // namespace quindova::run
