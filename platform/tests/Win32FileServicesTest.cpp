// The Win32 file services on real folders: listing, renaming, attribute flags, long paths
// and names that only UTF-16 can hold. Wine is not Windows: where it differs in a measured
// way, the test says so and is skipped under Wine alone.

#include "platform/win32/Win32FileServices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/tests/Listing.h"
#include "platform/win32/WidePaths.h"
#include "testsupport/TempTree.h"

namespace quindova::platform::win32 {
namespace {

using testsupport::NamesOf;
using testsupport::RunningUnderWine;
using testsupport::TempTree;
using testsupport::WordOf;

std::wstring Wide(const std::string& text) {
  const std::optional<std::wstring> wide = WideFrom(text);
  EXPECT_TRUE(wide.has_value()) << text;
  return wide.value_or(std::wstring());
}

// Creates a file whose name is the UTF-16 `name`, in `folder` (extended form), holding `text`.
bool CreateWideFile(const std::wstring& folder, const std::wstring& name, std::string_view text) {
  const HANDLE file = ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == text.size();
}

// The names a bare FindFirstFileW loop gives for `folder`, in its order.
std::vector<std::string> RawListing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW((*ExtendedFolder(folder) + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(Utf8From(data.cFileName));
  while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return names;
}

DWORD RawAttributes(const std::string& path) {
  return ::GetFileAttributesW((*ExtendedFolder(path.substr(0, path.rfind('\\') + 1)) +
                               Wide(path.substr(path.rfind('\\') + 1)))
                                  .c_str());
}

// Patterns split where Windows reads a separator; every Win32 call gets the absolute,
// extended-length form of the folder.
TEST(Win32Paths, SplitAndExtendedForms) {
  EXPECT_EQ(PathSeparator(), '\\');
  const std::pair<const char*, std::size_t> splits[] = {
      {"C:\\photos\\*.jpg", 10},
      {"C:/photos/*.jpg", 10},
      {"C:\\a/b\\c", 7},
      {"\\\\srv\\share\\*", 12},
      {"C:*.txt", 2},
      {"*.txt", 0},
      {"data\\*.txt", 5},
      {"", 0},
  };
  for (const auto& [pattern, length] : splits)
    EXPECT_EQ(FolderPartLength(pattern), length) << pattern;

  const std::pair<const char*, const wchar_t*> forms[] = {
      {"C:\\photos\\", L"\\\\?\\C:\\photos\\"},
      {"C:/photos/x/../", L"\\\\?\\C:\\photos\\"},
      {"C:\\photos", L"\\\\?\\C:\\photos\\"},
      {"\\\\srv\\share\\dir\\", L"\\\\?\\UNC\\srv\\share\\dir\\"},
      {"\\\\?\\C:\\as is\\", L"\\\\?\\C:\\as is\\"},
  };
  for (const auto& [folder, form] : forms) EXPECT_EQ(ExtendedFolder(folder), form) << folder;
  EXPECT_EQ(ExtendedFolder("\xFF\\"), std::nullopt);
  const std::optional<std::wstring> current = ExtendedFolder("");
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(current->back(), L'\\');
}

class Win32Services : public ::testing::Test {
 protected:
  TempTree tree;
  Win32FileServices files;
};

// The listing gives the entries in the order Windows returns them and each entry's attribute
// word exactly as Windows reports it.
TEST_F(Win32Services, ListsInSystemOrderWithTheSystemsWords) {
  tree.createFile("b.txt");
  tree.createFile("A.txt");
  tree.createFile("hidden.txt");
  tree.createFile("system.txt");
  tree.createFile("readonly.txt");
  tree.createDir("folder");
  ASSERT_TRUE(::SetFileAttributesW(Wide(tree / "hidden.txt").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(::SetFileAttributesW(Wide(tree / "system.txt").c_str(),
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(::SetFileAttributesW(Wide(tree / "readonly.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

  const std::vector<ListedEntry> listed = files.ListFolder(tree.path(), "*.*");
  EXPECT_EQ(NamesOf(listed), RawListing(tree.path()));
  for (const ListedEntry& entry : listed) {
    if (entry.name == "." || entry.name == "..") continue;
    EXPECT_EQ(entry.attributes, RawAttributes(tree / entry.name)) << entry.name;
  }
  EXPECT_EQ(WordOf(listed, "folder"), kDirectory);
  EXPECT_EQ(WordOf(listed, "A.txt"), kArchive);
  EXPECT_EQ(WordOf(listed, "hidden.txt"), kHidden | kArchive);
  EXPECT_EQ(WordOf(listed, "system.txt"), kSystem | kArchive);
  EXPECT_EQ(WordOf(listed, "readonly.txt"), kReadOnly | kArchive);
  EXPECT_EQ(WordOf(listed, "."), kDirectory);
}

// The mask is matched by the engine's own matcher against long names only, the same way on
// every platform.
TEST_F(Win32Services, MasksMeanTheSameAsOnEveryPlatform) {
  for (const char* name : {"long name.html", "ac", "a.c", "abc", "noext"}) tree.createFile(name);
  struct Row {
    const char* mask;
    std::vector<std::string> names;
  };
  const Row rows[] = {
      {"*.htm", {}},
      {"*.", {".", "..", "abc", "ac", "noext"}},
      {"a?c", {"abc"}},
      {"a??", {"abc", "ac"}},
      {"*.HTML", {"long name.html"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> names = NamesOf(files.ListFolder(tree.path(), row.mask));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, row.names) << row.mask;
  }
}

// Each entry is listed with its file's identity, read with its name from the folder's own
// listing: the identity IdentityOf gives, one for each file, kept by a rename and not passed
// on to another file put under the same name. The folder takes several reads to list.
TEST_F(Win32Services, ListsEachFilesIdentity) {
  tree.createDir("sub");
  for (int i = 0; i < 800; ++i) tree.createFile(std::string(50, 'n') + std::to_string(1000 + i));
  const std::vector<ListedEntry> listed = files.ListFolder(tree.path(), "*");
  ASSERT_EQ(NamesOf(listed), RawListing(tree.path()));
  std::set<FileIdentity> identities;
  for (const ListedEntry& entry : listed) {
    if (entry.name == "." || entry.name == "..") continue;
    ASSERT_TRUE(entry.identity.known()) << entry.name;
    EXPECT_EQ(files.IdentityOf(tree.path(), entry.name), entry.identity) << entry.name;
    identities.insert(entry.identity);
  }
  EXPECT_EQ(identities.size(), 801u);

  const auto listedIdentity = [&](const std::string& name) {
    const std::vector<ListedEntry> one = files.ListFolder(tree.path(), name);
    return one.size() == 1 ? one[0].identity : FileIdentity{};
  };
  tree.createFile("a.txt", "a");
  const FileIdentity renamed = listedIdentity("a.txt");
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "a.txt", "x_a.txt").ok());
  EXPECT_EQ(listedIdentity("x_a.txt"), renamed);
  TempTree elsewhere;
  std::filesystem::rename(testsupport::FsPath(tree / "x_a.txt"),
                          testsupport::FsPath(elsewhere / "x_a.txt"));
  tree.createFile("x_a.txt", "new");
  const FileIdentity replacement = listedIdentity("x_a.txt");
  EXPECT_TRUE(replacement.known());
  EXPECT_FALSE(MayBeSameFile(replacement, renamed));
}

// A path that leads to no folder lists nothing and says so, as no empty folder would.
TEST_F(Win32Services, AFolderThatCannotBeListedListsNothing) {
  tree.createFile("file");
  for (const std::string& folder : {tree / "missing\\", tree / "file\\", tree / "no\\such\\"}) {
    Status status;
    EXPECT_TRUE(files.ListFolder(folder, "*", status).empty()) << folder;
    EXPECT_TRUE(status.noFolder()) << folder << ": " << status.reason;
  }
  EXPECT_FALSE(files.CanListFolder(tree / "missing\\"));
  EXPECT_TRUE(files.CanListFolder(tree.path()));
}

// A rename never replaces an entry: not a file by a file, a folder by a folder, or either by
// the other.
TEST_F(Win32Services, RenameNeverReplaces) {
  tree.createFile("a.txt", "a");
  tree.createFile("b.txt", "b");
  tree.createDir("A");
  tree.createFile("A/in", "x");
  tree.createDir("B");
  struct Row {
    const char* from;
    const char* to;
  };
  for (const Row& row : {Row{"a.txt", "b.txt"}, Row{"A", "B"}, Row{"a.txt", "B"}, Row{"A", "b.txt"},
                         Row{"a.txt", "B.TXT"}}) {
    const Status status = files.RenameNoReplace(tree.path(), row.from, row.to);
    EXPECT_FALSE(status.ok()) << row.from << " to " << row.to;
    EXPECT_EQ(status.reason, "name exists") << row.from << " to " << row.to;
  }
  EXPECT_EQ(tree.contents("a.txt"), "a");
  EXPECT_EQ(tree.contents("b.txt"), "b");
  EXPECT_EQ(tree.contents("A/in"), "x");

  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "A", "C").ok());
  EXPECT_EQ(tree.contents("C/in"), "x");
  EXPECT_TRUE(files.RenameNoReplace(tree.path(), "a.txt", "a.txt").ok());
}

// Names that would not give one plain entry of the same folder are refused with a reason.
TEST_F(Win32Services, RefusesNamesThatAreNoPlainEntry) {
  tree.createFile("a.txt", "a");
  const std::pair<const char*, const char*> rows[] = {
      {"", "empty name"},
      {"..", "reserved name"},
      {"sub\\a.txt", "name contains \\"},
      {"sub/a.txt", "name contains /"},
      {"a.txt:stream", "name contains :"},
      {"a?.txt", "name contains a character Windows refuses"},
      {"a\x01.txt", "name contains a character Windows refuses"},
      {"ends.", "name ends in a dot or a space"},
      {"ends ", "name ends in a dot or a space"},
      {"\xFF", "name is not UTF-8"},
      {"CON", "not a valid name on this volume"},
      {"nul.txt", "not a valid name on this volume"},
      {"Com1.tar.gz", "not a valid name on this volume"},
      {"lpt9", "not a valid name on this volume"},
  };
  for (const auto& [name, reason] : rows) {
    const Status status = files.RenameNoReplace(tree.path(), "a.txt", name);
    EXPECT_EQ(status.reason, reason) << name;
  }
  EXPECT_EQ(files.RenameNoReplace(tree.path(), "a.txt", std::string(256, 'n')).reason,
            "name too long");
  EXPECT_EQ(tree.names(), std::set<std::string>{"a.txt"});
}

TEST_F(Win32Services, CaseOnlyRenameChangesTheStoredName) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine reports success for a case-only MoveFileExW and changes nothing";
  }
  tree.createFile("report.txt", "r");
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), "report.txt", "REPORT.TXT").ok());
  EXPECT_EQ(tree.names(), std::set<std::string>{"REPORT.TXT"});
  EXPECT_EQ(tree.contents("REPORT.TXT"), "r");
}

// The attribute step's flags on Windows: the desired word replaces the four flags as a whole
// and keeps every other bit; a file left with none of them is listed as 128.
TEST_F(Win32Services, SetsTheFourFlagsAsAWhole) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine keeps archive on every file, ignores read only on folders and "
                    "does not store not-content-indexed";
  }
  struct Row {
    bool folder;
    DWORD before;
    std::uint32_t word;
    std::uint32_t after;
  };
  const Row rows[] = {
      {false, FILE_ATTRIBUTE_HIDDEN, kReadOnly | kSystem, kReadOnly | kSystem},
      {false, 0x27, 0, kNormal},
      {false, FILE_ATTRIBUTE_ARCHIVE, kHidden | kArchive, kHidden | kArchive},
      {false, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_HIDDEN, kSystem,
       kSystem | kNotContentIndexed},
      {true, FILE_ATTRIBUTE_NORMAL, kReadOnly, kDirectory | kReadOnly},
      {true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0, kDirectory},
  };
  int index = 0;
  for (const Row& row : rows) {
    const std::string name = "e" + std::to_string(index++);
    if (row.folder) {
      tree.createDir(name);
    } else {
      tree.createFile(name);
    }
    ASSERT_TRUE(::SetFileAttributesW(Wide(tree / name).c_str(), row.before)) << name;
    EXPECT_TRUE(files.SetAttributes(tree.path(), name, row.word).ok()) << name;
    EXPECT_EQ(RawAttributes(tree / name), row.after) << name;
  }
}

// What Wine does store: hidden, system and read only of files, set and cleared through the
// same call, with archive kept as asked.
TEST_F(Win32Services, SetsAndClearsFlagsOfFiles) {
  tree.createFile("f");
  const std::uint32_t words[] = {kHidden | kArchive, kSystem | kReadOnly | kArchive,
                                 kReadOnly | kHidden | kSystem | kArchive, kArchive};
  for (const std::uint32_t word : words) {
    ASSERT_TRUE(files.SetAttributes(tree.path(), "f", word).ok()) << word;
    EXPECT_EQ(WordOf(files.ListFolder(tree.path(), "f"), "f"), word);
  }
  const Status missing = files.SetAttributes(tree.path(), "missing", kHidden);
  EXPECT_EQ(missing.reason, "No such file or directory");
  EXPECT_FALSE(files.SetAttributes(tree.path(), "..", kHidden).ok());
}

// A symbolic link is listed with its reparse bit and never gets flags through the run.
TEST_F(Win32Services, LeavesReparsePointsAlone) {
  tree.createDir("target");
  if (!::CreateSymbolicLinkW(Wide(tree / "link").c_str(), Wide(tree / "target").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged create */) ||
      !tree.exists("link")) {
    GTEST_SKIP() << "this system made no symbolic link for the test (Wine's "
                    "CreateSymbolicLinkW reports success and makes none)";
  }
  const std::uint32_t word = WordOf(files.ListFolder(tree.path(), "link"), "link");
  EXPECT_EQ(word & (kReparsePoint | kDirectory), kReparsePoint | kDirectory);
  const Status status = files.SetAttributes(tree.path(), "link", kHidden);
  EXPECT_EQ(status.reason, "reparse point");
  EXPECT_EQ(RawAttributes(tree / "target") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Paths far beyond 260 characters: listed, renamed and re-flagged like any other.
TEST_F(Win32Services, PathsLongerThan260CharactersWork) {
  std::string folder = tree.path();
  const std::string part(60, 'd');
  for (int depth = 0; depth < 6; ++depth) {
    folder += part + "\\";
    ASSERT_TRUE(::CreateDirectoryW((*ExtendedFolder(folder)).c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  ASSERT_GT(folder.size(), 400u);
  ASSERT_TRUE(CreateWideFile(*ExtendedFolder(folder), L"deep.txt", "deep"));

  EXPECT_TRUE(files.CanListFolder(folder));
  EXPECT_EQ(NamesOf(files.ListFolder(folder, "*.txt")), std::vector<std::string>{"deep.txt"});
  ASSERT_TRUE(files.RenameNoReplace(folder, "deep.txt", "deeper.txt").ok());
  ASSERT_TRUE(files.SetAttributes(folder, "deeper.txt", kHidden | kArchive).ok());
  EXPECT_EQ(WordOf(files.ListFolder(folder, "*"), "deeper.txt"), kHidden | kArchive);
  EXPECT_TRUE(files.Exists(folder, "deeper.txt"));

  std::string read;
  ASSERT_TRUE(ReadWholeFile(folder + "deeper.txt", 100, read).ok());
  EXPECT_EQ(read, "deep");
}

// A name outside the Basic Multilingual Plane (a surrogate pair in UTF-16) is one UTF-8
// character, listed and renamed exactly.
TEST_F(Win32Services, NamesOutsideTheBasicPlaneRoundTrip) {
  const std::string smile = "\xF0\x9F\x98\x80";
  tree.createFile(smile + ".txt", "s");
  EXPECT_EQ(NamesOf(files.ListFolder(tree.path(), "*.txt")),
            std::vector<std::string>{smile + ".txt"});
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), smile + ".txt", "x_" + smile + ".txt").ok());
  EXPECT_EQ(tree.contents("x_" + smile + ".txt"), "s");
}

// A name holding a lone surrogate, which NTFS allows, keeps its exact units through the
// listing, a rename and a change of flags.
TEST_F(Win32Services, NamesWithALoneSurrogateSurviveByteForByte) {
  const std::wstring wideName = std::wstring(L"a") + wchar_t(0xD800) + L"b.txt";
  const std::string name =
      "a\xED\xA0\x80"
      "b.txt";
  ASSERT_EQ(Utf8From(wideName), name);
  const bool created = CreateWideFile(*ExtendedFolder(tree.path()), wideName, "lone");
  const std::vector<std::string> listed = NamesOf(files.ListFolder(tree.path(), "*.txt"));
  if (RunningUnderWine() && (!created || listed != std::vector<std::string>{name})) {
    GTEST_SKIP() << "Wine keeps names as UTF-8 on the Unix side, where a lone surrogate has "
                    "no form";
  }
  ASSERT_TRUE(created);
  ASSERT_EQ(listed, std::vector<std::string>{name});
  ASSERT_TRUE(files.RenameNoReplace(tree.path(), name, "x_" + name).ok());
  ASSERT_TRUE(files.SetAttributes(tree.path(), "x_" + name, kHidden | kArchive).ok());
  const std::vector<ListedEntry> after = files.ListFolder(tree.path(), "*.txt");
  EXPECT_EQ(NamesOf(after), std::vector<std::string>{"x_" + name});
  EXPECT_EQ(WordOf(after, "x_" + name), kHidden | kArchive);
}

// Folders given in the extended form or as a share's path are used as they stand.
TEST_F(Win32Services, ExtendedAndSharePathsWork) {
  tree.createFile("a.txt", "a");
  const std::string extended = "\\\\?\\" + tree.path();
  EXPECT_EQ(NamesOf(files.ListFolder(extended, "a.txt")), std::vector<std::string>{"a.txt"});
  ASSERT_TRUE(files.RenameNoReplace(extended, "a.txt", "b.txt").ok());
  EXPECT_EQ(tree.contents("b.txt"), "a");

  // The administrative share of the drive the folder is on, on this machine.
  const std::string share =
      "\\\\localhost\\" + tree.path().substr(0, 1) + "$" + tree.path().substr(2);
  if (!files.CanListFolder(share)) {
    if (RunningUnderWine()) GTEST_SKIP() << "Wine has no shares to reach a UNC path through";
    GTEST_SKIP() << "no administrative share on this machine";
  }
  EXPECT_EQ(NamesOf(files.ListFolder(share, "b.txt")), std::vector<std::string>{"b.txt"});
  ASSERT_TRUE(files.RenameNoReplace(share, "b.txt", "c.txt").ok());
  EXPECT_EQ(tree.contents("c.txt"), "a");
}

// The profile file's save: a new file, or the old one replaced whole, keeping its flags; a
// read-only file is never replaced.
TEST_F(Win32Services, ProfileSaveReplacesSafelyAndRefusesReadOnlyFiles) {
  const std::string path = tree / "saved.profile";
  ASSERT_TRUE(ReplaceFileSafely(path, std::string("first\0", 6)).ok());
  EXPECT_EQ(tree.contents("saved.profile"), std::string("first\0", 6));
  ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(ReplaceFileSafely(path, "second").ok());
  EXPECT_EQ(tree.contents("saved.profile"), "second");
  EXPECT_NE(RawAttributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);

  ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const Status refused = ReplaceFileSafely(path, "third");
  EXPECT_EQ(refused.reason, "the file is read-only");
  EXPECT_EQ(tree.contents("saved.profile"), "second");
  EXPECT_EQ(tree.names(), std::set<std::string>{"saved.profile"});

  const std::pair<std::string, std::string> failures[] = {
      {tree / "missing\\file", "no such folder"},
      {tree.path(), "is a folder"},
      {"", "empty file name"},
  };
  for (const auto& [target, reason] : failures) {
    EXPECT_EQ(ReplaceFileSafely(target, "x").reason, reason) << target;
  }
  std::string read;
  EXPECT_EQ(ReadWholeFile(tree / "missing", 10, read).reason, "no such file");
  EXPECT_EQ(ReadWholeFile(tree.path(), 10, read).reason, "is a folder");
  EXPECT_EQ(ReadWholeFile(path, 3, read).reason, "longer than 3 bytes");
  EXPECT_EQ(tree.names(), std::set<std::string>{"saved.profile"});
}

}  // namespace
}  // namespace quindova::platform::win32
