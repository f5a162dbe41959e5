#include "run/Undo.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/LogLine.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;
using platform::Status;

constexpr std::uint32_t kFlags =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;
constexpr std::size_t kBatchChanges = 4096;
constexpr std::size_t kBatchFolders = 64;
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
  return found && (!recorded.known() || !found->identity.known() || found->identity == recorded);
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
  std::uint64_t journalNumber = kNotJournaled;
};

class Undo {
 public:
  Undo(LogSink& log, FileServices& files, JournalWriter* ownJournal, UndoResult& result)
      : log_(log), files_(files), journal_(ownJournal), result_(result) {}

  // Goes through the journal's changes backwards in batches: each batch plans the changes
  // of one folder after another (a big folder's a few thousand at a time), journals them
  // with one durable write, then takes them back in the same order. A folder is listed once
  // when its changes are reached; a folder planned in a batch has not been changed since it
  // was listed, as no batch plans the same folder twice.
  void Run(const Journal& journal) {
    const std::vector<JournalChange>& changes = journal.changes;
    const std::string* listedFolder = nullptr;  // whose entries names_ holds
    for (std::size_t end = changes.size(); end > 0 && !result_.stopped;) {
      steps_.clear();
      batchFolders_.clear();
      while (end > 0 && steps_.size() < kBatchChanges) {
        const std::string& folder = changes[end - 1].folder;
        const bool continues = listedFolder && *listedFolder == folder && steps_.empty();
        if (!continues) {
          // A folder planned in this batch already waits for the next; and few folders are
          // held open at once.
          if (batchFolders_.size() == kBatchFolders || !batchFolders_.insert(folder).second) {
            break;
          }
          ListNames(folder);
          listedFolder = &folder;
        }
        batchFolders_.insert(folder);
        while (end > 0 && changes[end - 1].folder == folder && steps_.size() < kBatchChanges) {
          const JournalChange& change = changes[--end];
          if (change.damaged) {
            PlanDamaged(change);
          } else if (RenameTookPlace(change) || FlagsTookPlace(change)) {
            Plan(change);
          }
        }
        if (end > 0 && changes[end - 1].folder == folder) break;  // the batch is full
      }
      if (!JournalBatch()) return;
      MakeBatch();
      restoreAfter_.clear();
    }
  }

 private:
  // A big folder's words may come after its names, read from its end backwards while the
  // first batches of its changes, the last the run made, are taken back.
  void ListNames(const std::string& folder) {
    FillAllWords();
    later_.reset();
    names_.clear();
    Status ignored;
    listing_ =
        files_.ListFolderEarly(folder, "*", ignored, later_, platform::WordOrder::kFromTheEnd);
    names_.reserve(listing_.size());
    for (std::size_t i = 0; i < listing_.size(); ++i) {
      names_.emplace(listing_[i].name, NameInfo{i, listing_[i].identity});
    }
  }

  // The listed entry `info` names, with its word read.
  const ListedEntry& EntryOf(const NameInfo& info) {
    if (later_) later_->Fill(listing_, listing_.size() - info.index);
    return listing_[info.index];
  }

  // Every word of the folder listed last is read before flags change on an entry that may
  // bear further names, so that each word is the one listed before the change.
  void FillAllWords() {
    if (later_) later_->Fill(listing_, listing_.size());
  }

  const NameInfo* Find(const std::string& name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second;
  }

  // A record whose checksum does not match is reported and never acted on.
  void PlanDamaged(const JournalChange& change) {
    UndoStep& step = steps_.emplace_back();
    step.change = &change;
    step.bears = &change.listedName;
    step.renameProblem = "damaged journal record at line " + std::to_string(change.line);
  }

  void Plan(const JournalChange& change) {
    UndoStep& step = steps_.emplace_back();
    step.change = &change;
    step.bears = RenameTookPlace(change) ? &change.newName : &change.listedName;
    if (RenameTookPlace(change)) PlanRename(change, step);
    const NameInfo* found = Find(*step.bears);
    if (found) {
      const ListedEntry& entry = EntryOf(*found);
      step.word = entry.attributes;
      step.mayBeShared = entry.mayBeShared;
    }
    if (FlagsTookPlace(change)) PlanFlags(change, found, step);
    // An entry that is as it was before the run (taken back already, or never changed by a
    // run stopped after journaling it) needs nothing and gets no line.
    if (!step.renameBack && !step.restoreWord && !step.restoreState && step.renameProblem.empty() &&
        step.flagsProblem.empty()) {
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

  // Only the file the run renamed is given its old name back: an entry bearing the new name
  // that is another file (the run's moved away, a new one made) is left alone.
  void PlanRename(const JournalChange& change, UndoStep& step) {
    const NameInfo* atNew = Find(change.newName);
    const NameInfo* atOld = Find(change.listedName);
    const bool oursAtNew = SameFile(atNew, change.identity);
    const bool oursAtOld = SameFile(atOld, change.identity);
    if (oursAtNew && !atOld) {
      step.renameBack = true;
    } else if (oursAtOld && !oursAtNew) {
      step.bears = &change.listedName;  // taken back already
    } else if (atNew && !oursAtNew) {
      step.renameProblem = kAnotherFile;
    } else {
      step.renameProblem = atNew ? "the old name is taken" : "no entry bears the new name";
    }
  }

  void PlanFlags(const JournalChange& change, const NameInfo* found, UndoStep& step) {
    if (!found) {
      if (step.renameProblem.empty()) step.flagsProblem = "no entry bears the name";
      return;
    }
    if (!SameFile(found, change.identity)) {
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
    if (step.restoreWord && journal_) {
      platform::StoredFlags after;
      step.haveStateNow =
          files_.PlanFlags(change.folder, *step.bears, *step.restoreWord, step.stateNow, after)
              .ok();
      if (step.haveStateNow) restoreAfter_.push_back(std::move(after));
    }
  }

  // Writes the stored flags back when each part of them is as the run left it or as it
  // found it: a run killed between writing one part and the next leaves a mix of both.
  void PlanStoredFlags(const JournalChange& change, UndoStep& step) {
    const Status read = files_.ReadStoredFlags(change.folder, *step.bears, step.stateNow);
    if (!read.ok()) {
      step.flagsProblem = read.reason;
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

  // Sends on the lines of the batches taken back so far, then journals this one; false, ending
  // the undo before the batch, when either fails.
  bool JournalBatch() {
    if (!log_.DeliverLines()) {
      result_.stopped = true;
      return false;
    }
    if (!journal_) return true;
    std::size_t nextAfter = 0;
    for (UndoStep& step : steps_) {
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
        record.after = &restoreAfter_[nextAfter++];
      }
      step.journalNumber = journal_->Add(step.change->folder, record);
    }
    const Status committed = journal_->Commit();
    if (committed.ok()) return true;
    result_.journalFailure = committed.reason;
    result_.stopped = true;
    return false;
  }

  void MakeBatch() {
    const std::string* escaped = nullptr;  // the folder escapedFolder_ holds
    for (const UndoStep& step : steps_) {
      const std::string& folder = step.change->folder;
      if (!escaped || *escaped != folder) {
        escapedFolder_.clear();
        AppendEscapedPath(escapedFolder_, folder);
        escaped = &folder;
      }
      TakeBack(folder, step);
      if (log_.StopRequested()) {
        result_.stopped = true;
        return;
      }
    }
  }

  void TakeBack(const std::string& folder, const UndoStep& step) {
    const JournalChange& change = *step.change;
    ++result_.changesSeen;
    line_.clear();
    line_ += escapedFolder_;
    AppendEscaped(line_, *step.bears);
    line_ += ' ';
    line_ += AttributeNote(step.word);
    line_ += " restored to ";
    AppendEscaped(line_, change.listedName);

    bool failed = !step.renameProblem.empty() || !step.flagsProblem.empty();
    const std::string* flagsTarget = step.bears;
    if (step.renameBack) {
      const Status renamed = files_.RenameNoReplace(folder, *step.bears, change.listedName);
      if (renamed.ok()) {
        ++result_.renamesRestored;
        flagsTarget = &change.listedName;
      } else {
        AppendNote("rename failed", renamed.reason);
        NoteFailure(step, true);
        failed = true;
      }
    } else if (!step.renameProblem.empty()) {
      AppendNote(change.damaged ? "left alone" : "rename failed", step.renameProblem);
    }
    if (step.restoreWord || step.restoreState) {
      if (step.mayBeShared) FillAllWords();
      const Status set = step.restoreState
                             ? files_.WriteStoredFlags(folder, *flagsTarget, *change.before)
                             : files_.SetAttributes(folder, *flagsTarget, *step.restoreWord);
      if (set.ok()) {
        ++result_.attributesRestored;
      } else {
        AppendNote("attributes not changed", set.reason);
        NoteFailure(step, false);
        failed = true;
      }
    } else if (!step.flagsProblem.empty()) {
      AppendNote("attributes not changed", step.flagsProblem);
    }
    if (failed) ++result_.failures;
    log_.AppendLine(line_);
  }

  void AppendNote(std::string_view what, std::string_view reason) {
    line_ += " (";
    line_ += what;
    line_ += ": ";
    AppendEscaped(line_, reason);
    line_ += ')';
  }

  void NoteFailure(const UndoStep& step, bool rename) {
    if (journal_ && step.journalNumber != kNotJournaled) {
      journal_->NoteFailure(step.journalNumber, rename);
    }
  }

  LogSink& log_;
  FileServices& files_;
  JournalWriter* journal_;
  UndoResult& result_;
  std::vector<ListedEntry> listing_;              // the folder whose changes are being planned
  std::shared_ptr<platform::WordsToCome> later_;  // its words, when they come after it
  // Its entries, by names of the listing or the journal.
  std::unordered_map<std::string_view, NameInfo> names_;
  std::vector<UndoStep> steps_;  // the batch under way
  // The stored flags the batch's word restores leave, in the order of its steps.
  std::vector<platform::StoredFlags> restoreAfter_;
  std::set<std::string_view> batchFolders_;  // the folders it plans
  std::string escapedFolder_;
  std::string line_;
};

}  // namespace

UndoResult UndoRun(const Journal& journal, LogSink& log, FileServices& files,
                   JournalWriter* ownJournal, unsigned listingThreads) {
  UndoResult result;
  const platform::ServicesForRun inUse(files, listingThreads);
  Undo(log, files, ownJournal, result).Run(journal);
  return result;
}

}  // namespace quindova::run
