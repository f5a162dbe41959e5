#include "run/Undo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/LogLine.h"
#include "run/WalkSteps.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;
using platform::Status;

constexpr std::uint32_t kFlags =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;
constexpr std::uint64_t kNotJournaled = ~std::uint64_t{0};

bool RenameTookPlace(const JournalChange& change) { return change.renameMade(); }

bool FlagsTookPlace(const JournalChange& change) { return change.flagsMade(); }

// What the undo's listing of a folder tells of one name: which of its entries bears it.
struct NameInfo {
  std::size_t index = 0;  // in the listing
  platform::FileIdentity identity;
};

// Whether the entry `found` may be the file the journal recorded: the same identity, or one
// of the two unknown.
bool SameFile(const NameInfo* found, const platform::FileIdentity& recorded) {
  return found && (!recorded.known() || !found->identity.known() ||
                   platform::MayBeSameFile(found->identity, recorded));
}

constexpr std::string_view kAnotherFile = "another file bears the name";

// How one change is to be taken back, decided against the folder as it stands.
struct UndoStep {
  const JournalChange* change = nullptr;
  const std::string* bears = nullptr;  // the name the entry bears now: new or listed name
  std::uint32_t word = 0;              // its word now (0 when no entry bears the name)
  bool mayBeShared = false;            // the entry may bear further names
  bool renameBack = false;
  std::optional<std::uint32_t> restoreWord;
  bool restoreState = false;       // write the change's stored flags before back
  platform::StoredFlags stateNow;  // the entry's stored flags before the undo
  bool haveStateNow = false;
  std::string renameProblem;  // why the rename is not taken back
  std::string flagsProblem;   // why the flags are not taken back
  std::string folderProblem;  // why its folder could not be listed
  // The problem is one a later undo may not meet (the old name taken, a folder or flags
  // that could not be read), so the change is not settled.
  bool mayPassLater = false;
  std::uint64_t journalNumber = kNotJournaled;  // in the undo's own journal
  std::uint64_t runNumber = 0;                  // in the journal taken back
};

// Where the lines and failures of the changes taken back go, as they are made.
class TakenBackSink {
 public:
  virtual ~TakenBackSink() = default;
  // Asked before each change is taken back; false ends the undo there.
  virtual bool MayChangeNext() = 0;
  // One change taken back (or left alone), its line made, `failed` when the line reports a
  // change left alone; false ends the undo there.
  virtual bool Line(const std::string& line, bool failed) = 0;
  virtual void Failed(const UndoStep& step, bool rename) = 0;
  // The step's changes were made (or tried), and whether that settles the run's change.
  virtual void Made(const UndoStep& step, bool settles) = 0;
};

// The taking back of one folder's changes on one instance of the file services: the folder
// listed once, then its changes planned and made a batch at a time (a big folder's a few
// thousand at a time).
class FolderTakeBack {
 public:
  FolderTakeBack(FileServices& files, const std::string& folder, bool journaled)
      : files_(files), folder_(folder), journaled_(journaled) {}

  const std::string& folder() const { return folder_; }
  std::vector<UndoStep>& steps() { return steps_; }
  std::vector<platform::StoredFlags>& restoreAfter() { return restoreAfter_; }

  // A big folder's words may come after its names, read from its end backwards while the
  // first batches of its changes, the last the run made, are taken back.
  void List() {
    listing_ =
        files_.ListFolderEarly(folder_, "*", listed_, later_, platform::WordOrder::kFromTheEnd);
    names_.reserve(listing_.size());
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      names_.emplace(listing_[i].name, NameInfo{i, listing_[i].identity});
    }
  }

  void FillAllWords() {
    if (later_) later_->Fill(listing_, listing_.size());
  }

  // Whether a planned step gives flags back to a file that may bear further names.
  bool ChangesSharedFlags() const {
    return std::any_of(steps_.begin(), steps_.end(), [](const UndoStep& step) {
      return step.mayBeShared && (step.restoreWord || step.restoreState);
    });
  }

  // A record whose checksum does not match is reported and never acted on.
  void PlanDamaged(const JournalChange& change) {
    UndoStep& step = steps_.emplace_back();
    step.change = &change;
    step.bears = &change.listedName;
    step.renameProblem = "damaged journal record at line " + std::to_string(change.line);
  }

  // Change `number` of the journal taken back.
  void Plan(const JournalChange& change, std::uint64_t number) {
    UndoStep& step = steps_.emplace_back();
    step.change = &change;
    step.runNumber = number;
    step.bears = RenameTookPlace(change) ? &change.newName : &change.listedName;
    if (!listed_.ok()) {
      // A folder that could not be listed says nothing of its entries: not that they are
      // gone. One that is not there at all (moved away, removed) holds none of them.
      step.folderProblem = listed_.noFolder() ? "no such folder" : listed_.reason;
      step.mayPassLater = !listed_.noFolder();
      return;
    }
    if (RenameTookPlace(change)) PlanRename(change, step);
    const NameInfo* found = Find(*step.bears);
    if (found) {
      const ListedEntry& entry = EntryOf(*found);
      step.word = entry.attributes;
      step.mayBeShared = entry.mayBeShared;
    }
    if (FlagsTookPlace(change)) PlanFlags(change, found, step);
    // An entry that is as it was before the run (taken back already, or never changed by a
    // run stopped after journaling it) needs nothing and gets no line; it is settled.
    if (!step.renameBack && !step.restoreWord && !step.restoreState && step.renameProblem.empty() &&
        step.flagsProblem.empty()) {
      settledAsBefore_.push_back(number);
      steps_.pop_back();
      return;
    }
    if (step.renameBack) {
      // The entry goes on under its old name (renameBack means no entry bears it).
      auto moved = names_.extract(change.newName);
      moved.key() = change.listedName;
      names_.insert(std::move(moved));
    }
  }

  // Takes back the planned steps in order, counting in `result`; false when `sink` asked to
  // stop.
  bool Make(TakenBackSink& sink, UndoResult& result) {
    escapedFolder_.clear();
    AppendEscapedPath(escapedFolder_, folder_);
    for (const UndoStep& step : steps_) {
      if (!sink.MayChangeNext()) return false;
      if (!sink.Line(line_, TakeBack(step, sink, result))) return false;
    }
    return true;
  }

  // The changes of the journal taken back found as they were before, planned since the last
  // ClearSteps.
  const std::vector<std::uint64_t>& settledAsBefore() const { return settledAsBefore_; }

  void ClearSteps() {
    steps_.clear();
    restoreAfter_.clear();
    settledAsBefore_.clear();
  }

 private:
  const NameInfo* Find(const std::string& name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second;
  }

  // The listed entry `info` names, with its word read.
  const ListedEntry& EntryOf(const NameInfo& info) {
    if (later_) later_->Fill(listing_, listing_.size() - info.index);
    return listing_[info.index];
  }

  // Whether the file bearing `name` came to be after the run listed its folder: then it is
  // not the run's, whatever its number (a file system may give a freed number to the next
  // file made).
  bool BornAfter(const JournalChange& change, const std::string& name) {
    if (change.listedBefore == 0) return false;
    const std::optional<std::int64_t> born = files_.BirthTime(folder_, name);
    return born && *born > change.listedBefore;
  }

  // Only the file the run renamed is given its old name back: an entry bearing the new name
  // that is another file (the run's moved away, a new one made) is left alone.
  void PlanRename(const JournalChange& change, UndoStep& step) {
    const NameInfo* atNew = Find(change.newName);
    const NameInfo* atOld = Find(change.listedName);
    const bool oursAtNew = SameFile(atNew, change.identity) && !BornAfter(change, change.newName);
    const bool oursAtOld = SameFile(atOld, change.identity);
    if (oursAtNew && !atOld) {
      step.renameBack = true;
    } else if (oursAtOld && !oursAtNew) {
      step.bears = &change.listedName;  // taken back already
    } else if (atNew && !oursAtNew) {
      step.renameProblem = kAnotherFile;
    } else if (atNew) {
      // The run's file is still there: once the old name is free again, a later undo can
      // take the rename back.
      step.renameProblem = "the old name is taken";
      step.mayPassLater = true;
    } else {
      step.renameProblem = "no entry bears the new name";
    }
  }

  void PlanFlags(const JournalChange& change, const NameInfo* found, UndoStep& step) {
    if (!found) {
      if (step.renameProblem.empty()) step.flagsProblem = "no entry bears the name";
      return;
    }
    if (!SameFile(found, change.identity) || BornAfter(change, *step.bears)) {
      if (step.renameProblem.empty()) step.flagsProblem = kAnotherFile;
      return;
    }
    if (change.after) return PlanStoredFlags(change, step);
    const std::uint32_t now = step.word & kFlags;
    const std::uint32_t listed = change.listedWord & kFlags;
    if (now == *change.desiredWord) {
      if (now != listed) step.restoreWord = listed;
    } else if (now != listed) {
      step.flagsProblem = "the flags changed since the run";
    }
    // The undo's own journal records the flags as the entry keeps them.
    if (step.restoreWord && journaled_) {
      platform::StoredFlags after;
      step.haveStateNow =
          files_.PlanFlags(folder_, *step.bears, *step.restoreWord, step.stateNow, after).ok();
      if (step.haveStateNow) restoreAfter_.push_back(std::move(after));
    }
  }

  // Writes the stored flags back when each part of them is as the run left it or as it
  // found it: a run killed between writing one part and the next leaves a mix of both.
  void PlanStoredFlags(const JournalChange& change, UndoStep& step) {
    const Status read = files_.ReadStoredFlags(folder_, *step.bears, step.stateNow);
    if (!read.ok()) {
      step.flagsProblem = read.reason;
      step.mayPassLater = true;
      return;
    }
    step.haveStateNow = true;
    const platform::StoredFlags& before = *change.before;
    const platform::StoredFlags& after = *change.after;
    if (step.stateNow == before) return;
    bool known = step.stateNow.parts.size() == before.parts.size() &&
                 after.parts.size() == before.parts.size();
    for (std::size_t i = 0; known && i < before.parts.size(); ++i) {
      const platform::StoredPart& part = step.stateNow.parts[i];
      known = part == before.parts[i] || part == after.parts[i];
    }
    if (known) {
      step.restoreState = true;
    } else {
      step.flagsProblem = "the flags changed since the run";
    }
  }

  // Whether the change was left alone, in part or whole.
  bool TakeBack(const UndoStep& step, TakenBackSink& sink, UndoResult& result) {
    const JournalChange& change = *step.change;
    ++result.changesSeen;
    line_.clear();
    line_ += escapedFolder_;
    AppendEscaped(line_, *step.bears);
    line_ += ' ';
    line_ += AttributeNote(step.word);
    line_ += " restored to ";
    AppendEscaped(line_, change.listedName);

    bool failed =
        !step.renameProblem.empty() || !step.flagsProblem.empty() || !step.folderProblem.empty();
    // A change left alone because its entry is gone (another file, or none, bears its name)
    // or its flags were changed since the run is settled: reported once, it holds no later
    // undo. One whose rename or flags failed, or that met what may pass (its old name taken,
    // its folder or flags unreadable), is tried again by the next.
    bool settles = !step.mayPassLater;
    const std::string* flagsTarget = step.bears;
    if (step.renameBack) {
      const Status renamed = files_.RenameNoReplace(folder_, *step.bears, change.listedName);
      if (renamed.ok()) {
        ++result.renamesRestored;
        flagsTarget = &change.listedName;
      } else {
        AppendNote("rename failed", renamed.reason);
        sink.Failed(step, true);
        failed = true;
        settles = false;
      }
    } else if (!step.renameProblem.empty()) {
      AppendNote(change.damaged ? "left alone" : "rename failed", step.renameProblem);
    } else if (!step.folderProblem.empty()) {
      AppendNote("folder not read", step.folderProblem);
    }
    if (step.restoreWord || step.restoreState) {
      const Status set = step.restoreState
                             ? files_.WriteStoredFlags(folder_, *flagsTarget, *change.before)
                             : files_.SetAttributes(folder_, *flagsTarget, *step.restoreWord);
      if (set.ok()) {
        ++result.attributesRestored;
      } else {
        AppendNote("attributes not changed", set.reason);
        sink.Failed(step, false);
        failed = true;
        settles = false;
      }
    } else if (!step.flagsProblem.empty()) {
      AppendNote("attributes not changed", step.flagsProblem);
    }
    if (failed) ++result.failures;
    sink.Made(step, settles);
    return failed;
  }

  void AppendNote(std::string_view what, std::string_view reason) {
    line_ += " (";
    line_ += what;
    line_ += ": ";
    AppendEscaped(line_, reason);
    line_ += ')';
  }

  FileServices& files_;
  const std::string& folder_;  // the journal's
  const bool journaled_;       // the undo journals its own changes
  Status listed_;              // how its listing went
  std::vector<ListedEntry> listing_;
  std::shared_ptr<platform::WordsToCome> later_;  // its words, when they come after it
  // Its entries, by names of the listing or the journal.
  std::unordered_map<std::string_view, NameInfo> names_;
  std::vector<UndoStep> steps_;  // the batch under way
  // The stored flags the batch's word restores leave, in the order of its steps.
  std::vector<platform::StoredFlags> restoreAfter_;
  std::vector<std::uint64_t> settledAsBefore_;
  std::string escapedFolder_;
  std::string line_;
};

// The undo's lines as they go to the log, counted so that the first one that reports a
// change left alone is known by its place.
class LinesGiven {
 public:
  explicit LinesGiven(UndoResult& result) : result_(result) {}
  void Give(LogSink& log, const std::string& line, bool failed) {
    if (failed && !result_.firstFailedLineNumber) {
      result_.firstFailedLineNumber = count_;
      result_.firstFailedLine = line;
    }
    log.AppendLine(line);
    ++count_;
  }

 private:
  UndoResult& result_;
  std::uint64_t count_ = 0;
};

// Lines straight to the log, failures straight to the undo's own journal.
class LogTakenBack final : public TakenBackSink {
 public:
  LogTakenBack(LogSink& log, JournalWriter* journal, LinesGiven& given)
      : log_(log), journal_(journal), given_(given) {}
  bool MayChangeNext() override { return log_.MayChangeNext(); }
  bool Line(const std::string& line, bool failed) override {
    given_.Give(log_, line, failed);
    return !log_.StopRequested();
  }
  void Failed(const UndoStep& step, bool rename) override {
    if (journal_ && step.journalNumber != kNotJournaled) {
      journal_->NoteFailure(step.journalNumber, rename);
    }
  }
  void Made(const UndoStep& step, bool settles) override { NoteMade(journal_, step, settles); }

  // Tells the undo's own journal what taking back `step` did.
  static void NoteMade(JournalWriter* journal, const UndoStep& step, bool settles) {
    if (!journal) return;
    if (step.journalNumber != kNotJournaled) journal->NoteMade(step.journalNumber);
    if (settles && !step.change->damaged) journal->NoteSettled(step.runNumber);
  }

 private:
  LogSink& log_;
  JournalWriter* journal_;
  LinesGiven& given_;
};

// Lines and failures kept until they can be handed on in the journal's order. A worker
// stops between two changes once `stop` is set; every worker asks the log before each change,
// and on the undo's own thread (`ownThread`) it is asked too, as after a line of its own.
class KeptTakenBack final : public TakenBackSink {
 public:
  KeptTakenBack(std::atomic<bool>& stop, LogSink& log, bool ownThread)
      : stop_(stop), log_(log), ownThread_(ownThread) {}
  bool MayChangeNext() override {
    if (stop_.load(std::memory_order_relaxed)) return false;
    if (log_.MayChangeNext()) return true;
    stop_.store(true);
    return false;
  }
  bool Line(const std::string& line, bool failed) override {
    lines.push_back(line);
    failedLines.push_back(failed);
    if (ownThread_ && log_.StopRequested()) stop_.store(true);
    return !stop_.load(std::memory_order_relaxed);
  }
  void Failed(const UndoStep& step, bool rename) override {
    failures.emplace_back(step.journalNumber, rename);
  }
  void Made(const UndoStep& step, bool settles) override { made.emplace_back(&step, settles); }

  std::vector<std::string> lines;
  std::vector<bool> failedLines;  // of `lines`, those that report a change left alone
  std::vector<std::pair<std::uint64_t, bool>> failures;
  std::vector<std::pair<const UndoStep*, bool>> made;

 private:
  std::atomic<bool>& stop_;
  LogSink& log_;
  const bool ownThread_;
};

// One folder's part of a batch: which of its changes, and on which worker.
struct BatchPart {
  std::unique_ptr<FolderTakeBack> folder;
  std::size_t first = 0;  // changes [first, end) of the journal, taken back from the end
  std::size_t end = 0;
  bool fresh = false;   // the folder is to be listed
  bool goesOn = false;  // its changes go on into the next batch
  unsigned worker = 0;  // 0: the undo's own thread and file services
  UndoResult counts;    // of a part taken back on a worker
};

void AddCounts(UndoResult& to, const UndoResult& more) {
  to.changesSeen += more.changesSeen;
  to.renamesRestored += more.renamesRestored;
  to.attributesRestored += more.attributesRestored;
  to.failures += more.failures;
}

class Undo {
 public:
  Undo(LogSink& log, FileServices& files, JournalWriter* ownJournal, const WalkJobs& jobs,
       UndoResult& result)
      : log_(log), files_(files), journal_(ownJournal), result_(result) {
    const unsigned most = std::min(jobs.workers, files_.MostInstancesAtOnce());
    for (unsigned i = 1; i < most && jobs.newFileServices; ++i) {
      helpers_.push_back(jobs.newFileServices());
      helpers_.back()->ShareListings(most);
    }
  }

  // Goes through the journal's changes backwards in batches: each batch plans the changes
  // of one folder after another (a big folder's a few thousand at a time), journals them
  // with one durable write, then takes them back in the same order. A folder is listed once
  // when its changes are reached; a folder planned in a batch has not been changed since it
  // was listed, as no batch plans the same folder twice, nor a folder and one below it. With
  // further workers, the whole folders of a batch are planned and taken back on several
  // threads at once, each with file services of its own, and the lines, the journal and the
  // counts are those of the undo on one thread.
  void Run(const Journal& journal) {
    const std::vector<JournalChange>& changes = journal.changes;
    for (std::size_t end = changes.size(); end > 0 && !result_.stopped;) {
      end = FormBatch(changes, end);
      OnEveryWorker([&](unsigned worker) {
        for (BatchPart& part : parts_) {
          if (part.worker == worker) PlanPart(part, changes);
        }
      });
      if (stop_) {
        result_.stopped = true;  // asked while the batch was planned: nothing of it is made
        return;
      }
      ReadWordsBeforeChanges();
      if (!JournalBatch()) return;
      MakeBatch();
      EndBatch();
    }
  }

 private:
  unsigned Workers() const { return static_cast<unsigned>(helpers_.size()) + 1; }
  FileServices& FilesOf(unsigned worker) { return worker == 0 ? files_ : *helpers_[worker - 1]; }

  // The parts of the next batch, which ends at change `end`; gives where it begins. A folder
  // whose changes go on beyond the batch stays on this thread, listed once and planned
  // batch after batch.
  std::size_t FormBatch(const std::vector<JournalChange>& changes, std::size_t end) {
    parts_.clear();
    std::size_t planned = 0;
    unsigned nextWorker = 0;
    while (end > 0 && planned < kBatchEntries && parts_.size() < kGroupFolders) {
      const std::string& folder = changes[end - 1].folder;
      const bool continues = carried_ && carried_->folder() == folder && parts_.empty();
      if (!continues && Overlaps(folder)) break;
      std::size_t first = end;
      while (first > 0 && changes[first - 1].folder == folder &&
             planned + (end - first) < kBatchEntries) {
        --first;
      }
      BatchPart& part = parts_.emplace_back();
      part.first = first;
      part.end = end;
      part.goesOn = first > 0 && changes[first - 1].folder == folder;
      if (!continues && !part.goesOn) {
        part.worker = nextWorker;
        nextWorker = (nextWorker + 1) % Workers();
      }
      if (continues) {
        part.folder = std::move(carried_);
      } else {
        part.folder =
            std::make_unique<FolderTakeBack>(FilesOf(part.worker), folder, journal_ != nullptr);
        part.fresh = true;
      }
      planned += end - first;
      end = first;
      if (part.goesOn) break;  // the batch is full
    }
    return end;
  }

  // Whether `folder` is one of the batch's, or lies below or above one of them: a change
  // taken back in one could then move the other.
  bool Overlaps(const std::string& folder) const {
    for (const BatchPart& part : parts_) {
      const std::string& other = part.folder->folder();
      if (folder.starts_with(other) || other.starts_with(folder)) return true;
    }
    return false;
  }

  static void PlanPart(BatchPart& part, const std::vector<JournalChange>& changes) {
    FolderTakeBack& folder = *part.folder;
    if (part.fresh) folder.List();
    for (std::size_t i = part.end; i > part.first;) {
      const JournalChange& change = changes[--i];
      if (change.settled) continue;  // an earlier undo saw to it
      if (change.damaged) {
        folder.PlanDamaged(change);
      } else if (RenameTookPlace(change) || FlagsTookPlace(change)) {
        folder.Plan(change, i);
      }
    }
  }

  bool HasParts(unsigned worker) const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [worker](const BatchPart& part) { return part.worker == worker; });
  }

  // Runs `work` for every worker with a part of the batch: the further ones on threads of
  // their own, the first on this thread, which meanwhile and then asks the log whether to
  // stop until all are through.
  template <typename Work>
  void OnEveryWorker(const Work& work) {
    std::vector<std::future<void>> running;
    std::exception_ptr failure;
    try {
      for (unsigned worker = 1; worker < Workers(); ++worker) {
        if (!HasParts(worker)) continue;
        running.push_back(std::async(std::launch::async, [&work, worker] { work(worker); }));
      }
      work(0u);
    } catch (...) {
      failure = std::current_exception();
    }
    for (std::future<void>& one : running) {
      while (one.wait_for(kStopPoll) != std::future_status::ready) {
        if (log_.StopRequested()) stop_.store(true);
      }
      try {
        one.get();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  // Every word of the batch's folders is read before its first change, as a whole listing
  // reads them, except those of a big folder still to come in later batches. Those are read
  // too when the batch gives flags back to a file that may bear further names, so that no
  // word still to come shows flags given back through another of its names.
  void ReadWordsBeforeChanges() {
    const bool sharedFlags = std::any_of(parts_.begin(), parts_.end(), [](const BatchPart& part) {
      return part.folder->ChangesSharedFlags();
    });
    for (BatchPart& part : parts_) {
      if (sharedFlags || !part.goesOn) part.folder->FillAllWords();
    }
  }

  // Sends on the lines of the batches taken back so far, then journals this one; false, ending
  // the undo before the batch, when either fails.
  bool JournalBatch() {
    if (!log_.DeliverLines()) {
      result_.stopped = true;
      return false;
    }
    if (!journal_) return true;
    for (BatchPart& part : parts_) {
      std::size_t nextAfter = 0;
      for (UndoStep& step : part.folder->steps()) {
        if (!step.renameBack && !step.restoreWord && !step.restoreState) continue;
        JournalRecord record;
        record.listedName = *step.bears;
        if (step.renameBack) record.newName = step.change->listedName;
        record.identity = step.change->identity;
        if (step.restoreState) {
          record.before = &step.stateNow;
          record.after = &*step.change->before;
        } else if (step.restoreWord && step.haveStateNow) {
          record.before = &step.stateNow;
          record.after = &part.folder->restoreAfter()[nextAfter++];
        }
        step.journalNumber = journal_->Add(step.change->folder, record);
      }
    }
    const Status committed = journal_->Commit();
    if (committed.ok()) return true;
    result_.journalFailure = committed.reason;
    result_.stopped = true;
    return false;
  }

  // On one thread the lines go straight to the log. With further workers each part's lines
  // are kept, and handed on in the batch's order once every worker is through.
  void MakeBatch() {
    NoteSettledAsBefore();
    if (helpers_.empty()) {
      LogTakenBack sink(log_, journal_, given_);
      for (BatchPart& part : parts_) {
        if (!part.folder->Make(sink, result_)) {
          result_.stopped = true;
          return;
        }
      }
      return;
    }
    std::vector<KeptTakenBack> kept;
    kept.reserve(parts_.size());
    for (const BatchPart& part : parts_) {
      kept.emplace_back(stop_, log_, part.worker == 0);
    }
    std::exception_ptr failure;
    try {
      OnEveryWorker([&](unsigned worker) {
        for (std::size_t i = 0; i < parts_.size(); ++i) {
          BatchPart& part = parts_[i];
          if (part.worker == worker && !part.folder->Make(kept[i], part.counts)) return;
        }
      });
    } catch (...) {
      failure = std::current_exception();
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      for (std::size_t line = 0; line < kept[i].lines.size(); ++line) {
        given_.Give(log_, kept[i].lines[line], kept[i].failedLines[line]);
      }
      for (const auto& [number, rename] : kept[i].failures) {
        if (journal_ && number != kNotJournaled) journal_->NoteFailure(number, rename);
      }
      for (const auto& [step, settles] : kept[i].made) {
        LogTakenBack::NoteMade(journal_, *step, settles);
      }
      AddCounts(result_, parts_[i].counts);
    }
    if (failure) std::rethrow_exception(failure);
    if (stop_) result_.stopped = true;
  }

  // The batch's changes found as they were before the run need nothing, and are settled.
  void NoteSettledAsBefore() {
    if (!journal_) return;
    for (const BatchPart& part : parts_) {
      for (const std::uint64_t number : part.folder->settledAsBefore()) {
        journal_->NoteSettled(number);
      }
    }
  }

  // Keeps the folder that goes on into the next batch; the further workers let their
  // folders go, since another worker may have renamed one of them away.
  void EndBatch() {
    if (!parts_.empty() && parts_.back().goesOn) {
      carried_ = std::move(parts_.back().folder);
      carried_->ClearSteps();
    }
    parts_.clear();
    for (const auto& helper : helpers_) helper->ForgetFolders();
  }

  static constexpr std::chrono::milliseconds kStopPoll{20};

  LogSink& log_;
  FileServices& files_;
  JournalWriter* journal_;
  UndoResult& result_;
  LinesGiven given_{result_};
  std::vector<std::unique_ptr<FileServices>> helpers_;  // the further workers' services
  std::vector<BatchPart> parts_;                        // the batch under way
  std::unique_ptr<FolderTakeBack> carried_;             // a folder bigger than a batch
  std::atomic<bool> stop_{false};  // the log asked to stop while workers were at it
};

}  // namespace

UndoResult UndoRun(const Journal& journal, LogSink& log, FileServices& files,
                   JournalWriter* ownJournal, const WalkJobs& jobs) {
  UndoResult result;
  const platform::ServicesForRun inUse(files, jobs.workers);
  Undo(log, files, ownJournal, jobs, result).Run(journal);
  return result;
}

}  // namespace quindova::run
