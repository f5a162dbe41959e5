#pragma once
// The few things the shared test helpers do each platform's own way.

#include <cstdint>
#include <optional>
#include <string>

namespace quindova::testsupport {

// Gives the entry at `path` exactly the flags of `word` among read only (1), hidden (2),
// system (4) and archive (32): on Linux where Samba and Wine keep them (user.DOSATTRIB, and
// a file's write bits for read only), on Windows with SetFileAttributesW. A test failure
// when that cannot be done.
void StoreFlags(const std::string& path, std::uint32_t word);

// Removes the folder `root` with everything in it, also what could stop a plain removal (a
// folder without write bits; on Windows read-only files and paths beyond 260 characters).
void RemoveTree(const std::string& root);

// Whether the tests run under Wine, which differs from Windows in a few measured ways; a
// test that Wine cannot pass for that reason is skipped there, saying why.
bool RunningUnderWine();

// While it lives, the per-user state folder of this process and of the programs it starts
// (where runs keep their journals) lies in `base`: XDG_STATE_HOME on Linux, LOCALAPPDATA on
// Windows point there. Set inside the process, since Wine gives a program the LOCALAPPDATA
// of its own prefix whatever the environment it was started with says.
class StateHomeOverride {
 public:
  explicit StateHomeOverride(const std::string& base);
  ~StateHomeOverride();
  StateHomeOverride(const StateHomeOverride&) = delete;
  StateHomeOverride& operator=(const StateHomeOverride&) = delete;

  // Points the variable at `base` (which need not be a folder) from now on.
  void Set(const std::string& base);

 private:
  std::optional<std::string> earlier_;
};

// The program's own state folder below a state home `base` ending in a separator, as the
// program names it: "quindova/" on Linux, "Quindova\" on Windows.
std::string StateFolderIn(const std::string& base);

// Skips the running test under Wine, which cannot store what it needs.
#define QUINDOVA_SKIP_UNDER_WINE(reason) \
  if (::quindova::testsupport::RunningUnderWine()) GTEST_SKIP() << (reason)

// What Wine cannot store, as measured: archive is set on every file, and read only on a
// folder is ignored.
inline constexpr const char* kWineKeepsArchiveAndFolderReadOnly =
    "Wine keeps archive on every file and ignores read only on folders";

}  // namespace quindova::testsupport
