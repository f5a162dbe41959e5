#pragma once
// Extended attributes of the entries of an open folder, read and written on the entry itself,
// never on a link's target: by the calls relative to the folder where the kernel has them,
// by path where it does not, and on the entry opened relative to its folder where the path
// is too long for the path-based calls.

#include <cstddef>
#include <string>

#include "platform/linux/SystemCalls.h"

namespace quindova::platform::linux_fs {

// One entry of an open folder: the folder's descriptor, its path (for the path-based calls)
// and the entry's name in it.
struct EntryAt {
  int dirFd;
  const std::string& folder;
  const std::string& name;
};

class ExtendedAttributes {
 public:
  explicit ExtendedAttributes(SystemCalls& calls) : calls_(calls) {}

  // Each behaves like the call it is named after: a negative result sets errno.
  long Get(const EntryAt& entry, const char* attribute, void* value, std::size_t size);
  int Set(const EntryAt& entry, const char* attribute, const void* value, std::size_t size);
  int Remove(const EntryAt& entry, const char* attribute);

 private:
  static bool PathFits(const EntryAt& entry);
  template <typename Call>
  long OnOpenedEntry(const EntryAt& entry, Call call);

  SystemCalls& calls_;
  bool atCallsMissing_ = false;  // the kernel lacks getxattrat and its kin
};

}  // namespace quindova::platform::linux_fs
