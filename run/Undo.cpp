#include "run/Undo.h"

#include <algorithm>
#include <cerrno>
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

bool RenameTookPlace(const JournalChange& change) {
  return change.renames() && !change.renameFailed;
}

bool FlagsTookPlace(const JournalChange& change) {
  return change.desiredWord && !change.attributesFailed;
}

// How one change is to be taken back, decided against the folder as it stands.
struct UndoStep {
  const JournalChange* change = nullptr;
  const std::string* bears = nullptr;  // the name the entry bears now: new or listed name
  std::uint32_t word = 0;              // its word now (0 when no entry bears the name)
  bool renameBack = false;
  std::optional<std::uint32_t> restoreWord;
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
          if (RenameTookPlace(change) || FlagsTookPlace(change)) Plan(change);
        }
        if (end > 0 && changes[end - 1].folder == folder) break;  // the batch is full
      }
      if (!JournalBatch()) return;
      MakeBatch();
    }
  }

 private:
  void ListNames(const std::string& folder) {
    names_.clear();
    listing_ = files_.ListFolder(folder, "*");
    names_.reserve(listing_.size());
    for (const ListedEntry& entry : listing_) names_.emplace(entry.name, entry.attributes);
  }

  void Plan(const JournalChange& change) {
    UndoStep& step = steps_.emplace_back();
    step.change = &change;
    step.bears = RenameTookPlace(change) ? &change.newName : &change.listedName;
    if (RenameTookPlace(change)) {
      const bool hasNew = names_.contains(change.newName);
      const bool hasOld = names_.contains(change.listedName);
      if (hasNew && !hasOld) {
        step.renameBack = true;
      } else if (hasOld && !hasNew) {
        step.bears = &change.listedName;  // taken back already
      } else {
        step.renameProblem = hasNew ? "the old name is taken" : "no entry bears the new name";
      }
    }
    const auto found = names_.find(*step.bears);
    if (found != names_.end()) step.word = found->second;
    if (FlagsTookPlace(change)) PlanFlags(change, found != names_.end(), step);
    // An entry that is as it was before the run (taken back already, or never changed by a
    // run stopped after journaling it) needs nothing and gets no line.
    if (!step.renameBack && !step.restoreWord && step.renameProblem.empty() &&
        step.flagsProblem.empty()) {
      steps_.pop_back();
      return;
    }
    if (step.renameBack) {
      names_.erase(change.newName);
      names_.emplace(change.listedName, step.word);
    }
  }

  void PlanFlags(const JournalChange& change, bool found, UndoStep& step) {
    if (!found) {
      if (step.renameProblem.empty()) step.flagsProblem = "no entry bears the name";
      return;
    }
    const std::uint32_t now = step.word & kFlags;
    const std::uint32_t listed = change.listedWord & kFlags;
    if (now == *change.desiredWord) {
      if (now != listed) step.restoreWord = listed;
    } else if (now != listed) {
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
    for (UndoStep& step : steps_) {
      if (!step.renameBack && !step.restoreWord) continue;
      step.journalNumber = journal_->Add(
          step.change->folder, *step.bears,
          step.renameBack ? std::string_view(step.change->listedName) : std::string_view(),
          step.word, step.restoreWord);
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
      AppendNote("rename failed", step.renameProblem);
    }
    if (step.restoreWord) {
      const Status set = files_.SetAttributes(folder, *flagsTarget, *step.restoreWord);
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
  std::vector<ListedEntry> listing_;  // the folder whose changes are being planned
  std::unordered_map<std::string_view, std::uint32_t> names_;  // its entries (names of the
                                                               // listing or the journal)
  std::vector<UndoStep> steps_;                                // the batch under way
  std::set<std::string_view> batchFolders_;                    // the folders it plans
  std::string escapedFolder_;
  std::string line_;
};

}  // namespace

JournalCounts CountChanges(const Journal& journal) {
  JournalCounts counts;
  for (const JournalChange& change : journal.changes) {
    if (RenameTookPlace(change)) ++counts.renames;
    if (FlagsTookPlace(change)) ++counts.attributeChanges;
  }
  return counts;
}

UndoResult UndoRun(const Journal& journal, LogSink& log, FileServices& files,
                   JournalWriter* ownJournal) {
  UndoResult result;
  const platform::ServicesForRun inUse(files);
  Undo(log, files, ownJournal, result).Run(journal);
  return result;
}

}  // namespace quindova::run
