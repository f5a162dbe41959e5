#pragma once
// Renaming within one open folder without ever replacing another entry, also on file
// systems that refuse RENAME_NOREPLACE or that ignore letter case.

#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/SystemCalls.h"

namespace quindova::platform::linux_fs {

class NoReplaceRename {
 public:
  explicit NoReplaceRename(SystemCalls& calls) : calls_(calls) {}

  // Gives the entry `name` of the folder `dirFd` the name `newName`; both are names checked
  // already. `volumeIgnoresCase` says that the folder's file system is known to ignore letter
  // case, so that a change of letter case alone goes through a temporary name at once.
  Status Move(int dirFd, const std::string& name, const std::string& newName,
              bool volumeIgnoresCase);

 private:
  Status MoveNoReplace(int dirFd, const std::string& from, const std::string& to);
  Status MoveWithoutFlag(int dirFd, const std::string& from, const std::string& to);
  bool IgnoresCaseFor(int dirFd, const std::string& name, const std::string& newName);
  bool HoldsExactName(int dirFd, const std::string& name);
  Status MoveThroughTemporary(int dirFd, const std::string& name, const std::string& newName);

  SystemCalls& calls_;
  unsigned temporaryCounter_ = 0;
  std::vector<char> direntBuffer_;
};

}  // namespace quindova::platform::linux_fs
