#include "run/RunBatch.h"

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

// One run's walk: the queue, the counts, and the buffers reused for every entry.
class Walk {
 public:
  Walk(const RunOptions& options, LogSink& log, FileServices& files, RunResult& result,
       std::string firstFolder, std::string mask)
      : options_(options),
        log_(log),
        files_(files),
        result_(result),
        mask_(std::move(mask)),
        queue_(std::move(firstFolder)) {}

  // Treats the first folder, whose listing the match test already made, then every folder
  // queued after it.
  void Run(std::vector<ListedEntry> listing) {
    for (;;) {
      TreatFolder(listing);
      listing = {};  // a huge folder's listing is freed before the next one is read
      if (result_.stopped || !queue_.MoveToNext()) return;
      result_.foldersQueued = queue_.Waiting();
      listing = files_.ListFolder(queue_.Current().path, mask_);
    }
  }

 private:
  void TreatFolder(const std::vector<ListedEntry>& entries) {
    // Every line of the folder starts with its path: made safe to show once, not per line.
    escapedFolder_.clear();
    AppendEscaped(escapedFolder_, queue_.Current().path);
    for (const ListedEntry& entry : entries) {
      TreatEntry(queue_.Current().path, entry);
      if (log_.StopRequested()) {
        result_.stopped = true;
        break;
      }
    }
    ++result_.foldersListed;
    log_.OnProgress(result_);
  }

  void TreatEntry(const std::string& folder, const ListedEntry& entry) {
    if (IsSelfOrParent(entry.name)) {
      // Renaming or re-flagging these would act on the folder being walked or its parent.
      StartLine(entry);
      AppendEscaped(line_, entry.name);
    } else {
      QueueIfSubfolder(folder, entry);
      StartLine(entry);
      const std::string& bears = NameStep(folder, entry);
      AttributeStep(folder, entry.attributes, bears);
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

  // Renames the entry while Modify name is on and puts the computed name into the line,
  // with the reason when the rename failed. Returns the name the entry really bears now.
  const std::string& NameStep(const std::string& folder, const ListedEntry& entry) {
    if (!options_.modifyName) {
      AppendEscaped(line_, entry.name);
      return entry.name;
    }
    const Status status = RenameEntry(folder, entry.name, options_, files_, newName_);
    AppendEscaped(line_, newName_);
    if (!status.ok()) {
      ++result_.renameFailures;
      AppendFailure(line_, "rename failed", status);
      return entry.name;
    }
    if (newName_ != entry.name) ++result_.renamed;
    return newName_;
  }

  // Rewrites the flags of the entry bearing `name` when its listed word is accepted.
  void AttributeStep(const std::string& folder, std::uint32_t listedWord, const std::string& name) {
    const std::optional<Status> outcome =
        UpdateAttributes(listedWord, folder, name, options_, files_);
    if (!outcome) return;
    if (outcome->ok()) {
      ++result_.attributesChanged;
      return;
    }
    ++result_.attributeFailures;
    AppendFailure(line_, "attributes not changed", *outcome);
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
  RunResult& result_;
  const std::string mask_;
  FolderQueue queue_;
  std::string escapedFolder_;  // the current folder's path as lines show it
  std::string line_;
  std::string newName_;
};

}  // namespace

bool RunBatch(const RunOptions& options, LogSink& log, platform::FileServices& files,
              RunResult* result) {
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

  Walk walk(options, log, files, counts, std::move(folder), std::move(mask));
  walk.Run(std::move(firstListing));
  return true;
}

}  // namespace quindova::run
