#pragma once
// The few file operations behind the program's own records of its runs: a per-user state
// folder, files that only grow and can be made durable, and a plain listing and removal of
// the files in one folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"

namespace quindova::platform {

// A file opened for appending only. Nothing is written until Append is called.
class AppendOnlyFile {
 public:
  virtual ~AppendOnlyFile() = default;

  // Appends all of `bytes`, or fails.
  virtual Status Append(std::string_view bytes) = 0;

  // Returns once everything appended so far is on the medium (its data, the size that makes
  // it readable, and the file's name), so that a power cut or a killed process cannot lose
  // it.
  virtual Status SyncData() = 0;
};

// Creates the file at `path`, which must not exist yet, for appending. Fails with the reason
// in `status` and gives nothing when it cannot; the code is kFileExists when the name is
// taken.
std::unique_ptr<AppendOnlyFile> CreateAppendOnlyFile(const std::string& path, Status& status);
inline constexpr int kFileExists = 17;

// Makes the folder `path` and any missing folders above it, readable by the user alone.
// Succeeds when it is there already.
Status MakeFolders(const std::string& path);

// One plain file of a folder.
struct StoredFile {
  std::string name;  // without the folder
  std::uint64_t size = 0;
};

// The plain files of `folder` (not its subfolders or links), in no particular order; empty
// when it cannot be listed.
std::vector<StoredFile> ListStoredFiles(const std::string& folder);

// Removes the plain file at `path`.
Status RemoveStoredFile(const std::string& path);

// The folder, ending in the platform's separator, where this user's program state lives: on
// Linux $XDG_STATE_HOME/quindova/, by default ~/.local/state/quindova/; on Windows
// %LOCALAPPDATA%\Quindova\. Empty when the system names no such place for the user.
std::string UserStateFolder();

}  // namespace quindova::platform
