#pragma once
// Reading listings in tests: the names of a listing, and the word listed for one entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/Paths.h"

namespace quindova::testsupport {

// The names of `entries`, in listing order.
inline std::vector<std::string> NamesOf(const std::vector<platform::ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const platform::ListedEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// The word listed for `name` among `entries`; a test failure when it is not listed.
inline std::uint32_t WordOf(const std::vector<platform::ListedEntry>& entries,
                            const std::string& name) {
  for (const platform::ListedEntry& entry : entries) {
    if (entry.name == name) return entry.attributes;
  }
  ADD_FAILURE() << name << " not listed";
  return 0xFFFFFFFF;
}

// The word the system's file services list for the entry at `path`, if it is listed.
inline std::optional<std::uint32_t> ListedWord(const std::string& path) {
  const std::size_t nameStart = platform::FolderPartLength(path);
  const std::string folder = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart);
  for (const platform::ListedEntry& entry :
       platform::SystemFileServices().ListFolder(folder, "*.*")) {
    if (entry.name == name) return entry.attributes;
  }
  return std::nullopt;
}

}  // namespace quindova::testsupport
