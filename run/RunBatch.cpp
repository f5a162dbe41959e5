#include "run/RunBatch.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "run/Attributes.h"
#include "run/FolderQueue.h"
#include "run/LogLine.h"
#include "run/NameTransform.h"

namespace quindova::run {
namespace {

using platform::FileServices;
using platform::ListedEntry;
using platform::Status;

constexpr std::uint64_t kProgressEvery = 4096;
// Entries planned and journaled together: one durable write per batch, and a bounded plan
// even for a huge folder.
constexpr std::size_t kBatchEntries = 4096;
// Small folders planned together at most, so that few folders are held open at once.
constexpr std::size_t kGroupFolders = 64;

// The folder being listed and its parent: never renamed, never re-flagged, never queued.
bool IsSelfOrParent(const std::string& name) { return name == "." || name == ".."; }

// Only a plain folder (16) or a plain hidden folder (18) is entered: a word with any further
// bit, a symbolic link's 1024 among them, keeps the walk out.
bool HasSubfolderWord(std::uint32_t word) {
  return word == platform::kDirectory || word == (platform::kDirectory | platform::kHidden);
}

void AppendFailure(std::string& line, std::string_view what, const Status& status) {
  line += " (";
  line += what;
  line += ": ";
  AppendEscaped(line, status.reason);
  line += ')';
}

// One entry's change as planned before any change of its batch is made.
struct PlannedChange {
  static constexpr std::uint64_t kNotJournaled = ~std::uint64_t{0};

  bool nameStep = false;       // Modify name is on and the entry is no "." or ".."
  bool attributeStep = false;  // the entry's listed word is accepted
  std::uint64_t journalNumber = kNotJournaled;
};

// A folder's listing with the changes planned for (a batch of) its entries.
struct FolderPlan {
  const std::string* folder = nullptr;  // the queue node's path, alive while the plan is
  std::vector<ListedEntry> entries;
  std::vector<PlannedChange> planned;  // for entries [first, first + planned.size())
  std::vector<std::string> newNames;   // the same; buffers reused batch to batch
};

// One run's walk: the queue, the counts, and the buffers reused for every entry. Changes are
// planned, journaled durably, then made: a big folder a batch of entries at a time, small
// folders together with the next few small folders waiting in the queue, so that a tree of
// many small folders costs one durable write per few thousand entries, not one per folder.
class Walk {
 public:
  Walk(const RunOptions& options, LogSink& log, FileServices& files, JournalWriter* journal,
       RunResult& result, std::string firstFolder, std::string mask)
      : options_(options),
        log_(log),
        files_(files),
        journal_(journal),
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
      if (result_.stopped || !queue_.MoveToNext()) return;
      result_.foldersQueued = queue_.Waiting();
      listing = files_.ListFolder(queue_.Current().path, mask_);
    }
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
      std::vector<ListedEntry> ahead = files_.ListFolder(next->path, mask_);
      // A folder that does not fit is listed again in its own turn.
      if (planned + ahead.size() > kBatchEntries) break;
      planned += ahead.size();
      FolderPlan& plan = PlanSlot(count++);
      plan.folder = &next->path;
      plan.entries = std::move(ahead);
    }
    for (std::size_t i = 0; i < count; ++i) {
      PlanBatch(plans_[i], 0, plans_[i].entries.size());
      JournalBatch(plans_[i], 0);
    }
    if (!CommitJournal()) return EndFolder();
    for (std::size_t i = 0; i < count && !result_.stopped; ++i) {
      if (i > 0) {
        queue_.MoveToNext();
        result_.foldersQueued = queue_.Waiting();
      }
      StartFolder(plans_[i]);
      MakeBatch(plans_[i], 0);
      EndFolder();
    }
    for (std::size_t i = 0; i < count; ++i) plans_[i].entries = {};
  }

  FolderPlan& PlanSlot(std::size_t index) {
    if (plans_.size() <= index) plans_.resize(index + 1);
    return plans_[index];
  }

  void StartFolder(const FolderPlan& plan) {
    // Every line of the folder starts with its path: made safe to show once, not per line.
    escapedFolder_.clear();
    AppendEscaped(escapedFolder_, *plan.folder);
  }

  void EndFolder() {
    ++result_.foldersListed;
    log_.OnProgress(result_);
  }

  // Computes the new names of entries [first, first + count) and whether their flags change;
  // touches no file.
  void PlanBatch(FolderPlan& plan, std::size_t first, std::size_t count) {
    plan.planned.assign(count, PlannedChange{});
    if (plan.newNames.size() < count) plan.newNames.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const ListedEntry& entry = plan.entries[first + i];
      if (IsSelfOrParent(entry.name)) continue;
      PlannedChange& change = plan.planned[i];
      change.nameStep = options_.modifyName;
      if (change.nameStep) TransformName(entry.name, options_, plan.newNames[i]);
      change.attributeStep = IsAccepted(entry.attributes, options_);
    }
  }

  // Adds the planned changes of the batch that starts at `first` to the journal.
  void JournalBatch(FolderPlan& plan, std::size_t first) {
    if (!journal_) return;
    for (std::size_t i = 0; i < plan.planned.size(); ++i) {
      PlannedChange& change = plan.planned[i];
      const ListedEntry& entry = plan.entries[first + i];
      const std::string& newName = plan.newNames[i];
      const bool renames = change.nameStep && !newName.empty() && newName != entry.name;
      if (!renames && !change.attributeStep) continue;
      change.journalNumber = journal_->Add(
          *plan.folder, entry.name, renames ? std::string_view(newName) : std::string_view(),
          entry.attributes,
          change.attributeStep ? std::optional<std::uint32_t>(desiredWord_) : std::nullopt);
    }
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
      TreatEntry(*plan.folder, plan.entries[first + i], plan.planned[i], plan.newNames[i]);
      if (log_.StopRequested()) {
        result_.stopped = true;
        return;
      }
    }
  }

  void TreatEntry(const std::string& folder, const ListedEntry& entry, const PlannedChange& change,
                  const std::string& newName) {
    if (IsSelfOrParent(entry.name)) {
      // Renaming or re-flagging these would act on the folder being walked or its parent.
      StartLine(entry);
      AppendEscaped(line_, entry.name);
    } else {
      QueueIfSubfolder(folder, entry);
      StartLine(entry);
      const std::string& bears = NameStep(folder, entry, change, newName);
      AttributeStep(folder, change, bears);
    }
    log_.AppendLine(line_);
    if (++result_.entriesListed % kProgressEvery == 0) log_.OnProgress(result_);
  }

  // Old path, attributeNote and " renamed to ".
  void StartLine(const ListedEntry& entry) {
    line_.clear();
    line_ += escapedFolder_;
    AppendEscaped(line_, entry.name);
    line_ += ' ';
    line_ += AttributeNote(entry.attributes);
    line_ += " renamed to ";
  }

  // Gives the entry its planned name while Modify name is on and puts that name into the
  // line, with the reason when the rename failed. Returns the name the entry really bears.
  const std::string& NameStep(const std::string& folder, const ListedEntry& entry,
                              const PlannedChange& change, const std::string& newName) {
    if (!change.nameStep) {
      AppendEscaped(line_, entry.name);
      return entry.name;
    }
    // An empty target would name the folder itself; the entry keeps its name.
    const Status status = newName.empty() ? Status::Failure(EINVAL, "empty name")
                                          : files_.RenameNoReplace(folder, entry.name, newName);
    AppendEscaped(line_, newName);
    if (!status.ok()) {
      ++result_.renameFailures;
      AppendFailure(line_, "rename failed", status);
      NoteFailure(change, true);
      return entry.name;
    }
    if (newName != entry.name) ++result_.renamed;
    return newName;
  }

  // Rewrites the flags of the entry bearing `name` when its listed word was accepted.
  void AttributeStep(const std::string& folder, const PlannedChange& change,
                     const std::string& name) {
    if (!change.attributeStep) return;
    const Status outcome = files_.SetAttributes(folder, name, desiredWord_);
    if (outcome.ok()) {
      ++result_.attributesChanged;
      return;
    }
    ++result_.attributeFailures;
    AppendFailure(line_, "attributes not changed", outcome);
    NoteFailure(change, false);
  }

  void NoteFailure(const PlannedChange& change, bool rename) {
    if (journal_ && change.journalNumber != PlannedChange::kNotJournaled) {
      journal_->NoteFailure(change.journalNumber, rename);
    }
  }

  // Queues the entry, under its listed name, when it is a folder the walk may enter and can
  // be listed at all.
  void QueueIfSubfolder(const std::string& folder, const ListedEntry& entry) {
    if (!HasSubfolderWord(entry.attributes)) return;
    std::string path;
    path.reserve(folder.size() + entry.name.size() + 1);
    path.append(folder).append(entry.name).append(1, platform::PathSeparator());
    if (!files_.CanListFolder(path)) return;
    queue_.Append(std::move(path));
    result_.foldersQueued = queue_.Waiting();
  }

  const RunOptions& options_;
  LogSink& log_;
  FileServices& files_;
  JournalWriter* journal_;
  RunResult& result_;
  const std::uint32_t desiredWord_;
  const std::string mask_;
  FolderQueue queue_;
  std::vector<FolderPlan> plans_;  // the folder, or the small folders, under way
  std::string escapedFolder_;      // the current folder's path as lines show it
  std::string line_;
};

}  // namespace

bool CanChange(const RunOptions& options) {
  return options.modifyName || options.acceptAny || options.acceptHidden || options.acceptSystem ||
         options.acceptReadOnly || options.acceptArchive;
}

bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result, JournalWriter* journal) {
  RunResult local;
  RunResult& counts = result ? *result : local;
  counts = RunResult{};

  // The folder ends at the last path separator; a pattern without one names entries of the
  // current folder, and its lines and queued folders stay relative to it.
  const std::size_t maskStart = platform::FolderPartLength(options.pattern);
  std::string folder = options.pattern.substr(0, maskStart);
  std::string mask = options.pattern.substr(maskStart);

  // The match test's listing is the first folder's listing: same folder, same mask, and
  // nothing happens between the two.
  std::vector<ListedEntry> firstListing = files.ListFolder(folder, mask);
  if (firstListing.empty()) return false;
  counts.matched = true;

  Walk walk(options, log, files, journal, counts, std::move(folder), std::move(mask));
  walk.Run(std::move(firstListing));
  return true;
}

}  // namespace quindova::run
