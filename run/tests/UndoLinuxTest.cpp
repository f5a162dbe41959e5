// Taking runs back on what only Linux trees hold: permission bits, symbolic links, and a
// case-only rename (which Wine reports as done while it changes nothing).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/DosAttrib.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"
#include "run/RunBatch.h"
#include "run/Undo.h"
#include "run/tests/JournaledRun.h"
#include "run/tests/RunFixture.h"
#include "testsupport/NtfsVolume.h"
#include "testsupport/TreePlatform.h"
#include "testsupport/linux/PosixTree.h"

namespace quindova::run {
namespace {

using platform::Status;
using testsupport::Prefixing;
using testsupport::ReadFile;
using testsupport::RecordingSink;
using testsupport::RunJournaled;
using testsupport::TempTree;
using testsupport::Undo;

// The run's tree with permission bits and links at hand.
class RunTree : public testsupport::PosixTree {
 public:
  void SetWord(std::string_view relative, std::uint32_t word) const { storeFlags(relative, word); }
  std::optional<std::uint32_t> ListedWord(std::string_view relative) const {
    return testsupport::ListedWord(*this / relative);
  }
};

// Every entry below the tree's root with its listed word and permission bits: what an undo
// must give back exactly.
std::map<std::string, std::string> Snapshot(const RunTree& tree) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path())) {
    const std::string relative = entry.path().string().substr(tree.path().size());
    const std::optional<std::uint32_t> word = tree.ListedWord(relative);
    snapshot[relative] = std::to_string(word.value_or(0xFFFFFFFF)) + " " +
                         std::to_string(tree.mode(relative)) + " " +
                         (entry.is_regular_file() ? ReadFile(entry.path().string()) : "");
  }
  return snapshot;
}

// Case and flags on a tree with a walked folder, a renamed folder (not walked), a name
// collision, a link whose flags cannot be set and an entry the flags step does not accept:
// the undo gives back every name, word and permission bit, and a second undo changes nothing.
TEST(Undo, GivesBackTheExactTree) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("A.TXT", "a");
  tree.createFile("E.TXT", "big e");
  tree.createFile("e.txt", "small e");  // E.TXT cannot take its name
  tree.createFile("Plain.TXT", "p");
  tree.SetWord("Plain.TXT", 0);  // not accepted: renamed only
  tree.createFile("RO.TXT", "r", 0444);
  tree.createLink("L.LNK", "A.TXT");  // renamed; its flags cannot be set
  tree.createDir("deep");             // keeps its name, so it is walked
  tree.createFile("deep/B.TXT", "b");
  tree.createFile("deep/c.txt", "c");
  tree.createDir("Upper");  // renamed, so not walked
  tree.createFile("Upper/D.TXT", "d");
  RunOptions options;
  options.pattern = tree.path() + "*";
  options.modifyName = true;
  options.caseMode = 2;
  options.acceptArchive = true;
  options.acceptReadOnly = true;
  options.setReadOnly = true;
  options.setHidden = true;
  const auto before = Snapshot(tree);

  const Journal journal = RunJournaled(options, scratch / "run.journal");
  EXPECT_NE(Snapshot(tree), before);
  EXPECT_TRUE(tree.exists("a.txt") && tree.exists("upper") && tree.exists("deep/b.txt"));
  EXPECT_EQ(tree.mode("a.txt"), 0444u);

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(undone.failures, 0u) << ::testing::PrintToString(sink.lines);
  EXPECT_FALSE(undone.stopped);
  // Last change first: the walked folder's entries before the first folder's.
  ASSERT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.lines.front(),
            tree.path() + "deep/c.txt (hidden, read only file) restored to c.txt");
  EXPECT_EQ(sink.lines.back(), tree.path() + "a.txt (hidden, read only file) restored to A.TXT");

  RecordingSink again;
  const UndoResult second = Undo(journal, again);
  EXPECT_EQ(Snapshot(tree), before);
  EXPECT_EQ(second.failures, 0u);
  EXPECT_EQ(second.renamesRestored + second.attributesRestored, 0u);
}

// Samba's binary user.DOSATTRIB of version 4 (with creation and change times) or 5 (with a
// creation time): the text, the version twice, then the structure.
std::string SambaBinary(int version, std::uint32_t word) {
  std::string blob = platform::linux_fs::FormatDosAttrib(word);
  blob += '\0';
  blob.resize((blob.size() + 1) / 2 * 2, '\0');
  blob += static_cast<char>(version);
  blob += '\0';
  blob += static_cast<char>(version);
  blob += '\0';
  blob.resize((blob.size() + 3) / 4 * 4, '\0');
  const auto put32 = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put32(0x3);  // valid flags
  put32(word);
  for (int time = 0; time < (version == 4 ? 2 : 1); ++time) {
    blob += std::string("\x11\x22\x33\x44\x55\x66\x77\x01", 8);
  }
  return blob;
}

// What the run and undo must keep of an entry: its name, user.DOSATTRIB bytes and mode.
struct StoredEntry {
  std::string name;
  std::optional<std::string> xattr;
  mode_t mode = 0;
  bool operator==(const StoredEntry&) const = default;
};

StoredEntry Stored(const RunTree& tree, const std::string& name) {
  return {name, tree.xattr(name), tree.mode(name)};
}

// Each change's flags are written back byte for byte: a file without the attribute gets
// none again, a folder keeps its 0x10 bit, Samba's binary forms stay binary (the run
// changes only their attribute word; flags already in place are not written at all), and a
// leading dot the run added does not hide the flags it changed.
TEST(Undo, GivesBackStoredFlagsByteForByte) {
  struct Case {
    const char* what;
    bool folder;
    std::optional<std::string> xattr;
    mode_t mode;
    std::function<void(RunOptions&)> options;
    const char* renamedTo;  // null: keeps its name
    bool runWritesNothing;
  };
  const auto hidden = [](RunOptions& o) {
    o.acceptAny = true;
    o.setHidden = true;
  };
  const auto archive = [](RunOptions& o) {
    o.acceptArchive = true;
    o.setArchive = true;
  };
  const std::vector<Case> cases = {
      {"no attribute", false, std::nullopt, 0644, hidden, nullptr, false},
      {"read only, no attribute", false, std::nullopt, 0444,
       [](RunOptions& o) { o.acceptAny = true; }, nullptr, false},
      {"folder 0x12", true, "0x12", 0755,
       [](RunOptions& o) {
         o.acceptAny = true;
         o.setSystem = true;
       },
       nullptr, false},
      {"Samba v4", false, SambaBinary(4, 0x20), 0644, hidden, nullptr, false},
      {"Samba v5", false, SambaBinary(5, 0x22), 0644, hidden, nullptr, false},
      {"Samba v5, flags in place", false, SambaBinary(5, 0x20), 0644, archive, nullptr, true},
      {"leading dot added", false, "0x6", 0644,
       [](RunOptions& o) {
         o.acceptAny = true;
         o.modifyName = true;
         o.addPrefix = true;
         o.prefix = ".";
       },
       ".e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunTree tree;
    TempTree scratch;
    if (c.folder) {
      tree.createDir("e");
      ::chmod((tree / "e").c_str(), c.mode);
    } else {
      tree.createFile("e", "e", c.mode);
    }
    if (c.xattr) tree.setXattr("e", *c.xattr);
    const StoredEntry before = Stored(tree, "e");
    RunOptions options;
    options.pattern = tree / "e";
    c.options(options);

    const Journal journal = RunJournaled(options, scratch / "run.journal");
    const std::string now = c.renamedTo ? c.renamedTo : "e";
    ASSERT_TRUE(tree.exists(now));
    const StoredEntry after = Stored(tree, now);
    if (c.runWritesNothing) {
      EXPECT_EQ(after, (StoredEntry{now, before.xattr, before.mode}));
    }
    if (c.xattr && c.xattr->find('\0') != std::string::npos) {
      // Still binary, the times kept.
      ASSERT_TRUE(after.xattr);
      EXPECT_EQ(after.xattr->size() % 4, 0u);
      EXPECT_EQ(after.xattr->substr(after.xattr->size() - 8), c.xattr->substr(c.xattr->size() - 8));
    }

    RecordingSink sink;
    const UndoResult undone = Undo(journal, sink);
    EXPECT_EQ(undone.failures, 0u) << ::testing::PrintToString(sink.lines);
    EXPECT_EQ(Stored(tree, "e"), before);
  }
}

// Options that make `pattern`'s entries read only, whatever flags they carry.
RunOptions MakingReadOnly(const std::string& pattern) {
  RunOptions options = testsupport::Pattern(pattern);
  options.acceptAny = true;
  options.setReadOnly = true;
  return options;
}

// A run killed between writing the attribute and changing the permission bits leaves a mix
// of its states before and after, which undo takes back; a state that is neither is left
// alone and reported.
TEST(Undo, TakesBackAHalfMadeFlagChangeOnly) {
  struct Case {
    const char* what;
    std::optional<std::string> xattr;  // set by hand after the run
    mode_t mode;
    bool restored;
  };
  const std::vector<Case> cases = {
      {"attribute written, bits not", "0x21", 0644, true},
      {"bits changed, attribute not", std::nullopt, 0444, true},
      {"as the run left it", "0x21", 0444, true},
      {"changed since", "0x25", 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunTree tree;
    TempTree scratch;
    tree.createFile("f", "f", 0644);
    RunOptions options = MakingReadOnly(tree / "f");
    options.setArchive = true;
    const Journal journal = RunJournaled(options, scratch / "run.journal");
    ASSERT_EQ(tree.xattr("f"), "0x21");
    ASSERT_EQ(tree.mode("f"), 0444u);
    if (c.xattr) {
      tree.setXattr("f", *c.xattr);
    } else {
      ::lremovexattr((tree / "f").c_str(), "user.DOSATTRIB");
    }
    ::chmod((tree / "f").c_str(), c.mode);

    RecordingSink sink;
    const UndoResult undone = Undo(journal, sink);
    if (c.restored) {
      EXPECT_EQ(undone.failures, 0u) << ::testing::PrintToString(sink.lines);
      EXPECT_EQ(Stored(tree, "f"), (StoredEntry{"f", std::nullopt, 0644}));
    } else {
      EXPECT_EQ(undone.failures, 1u);
      ASSERT_EQ(sink.lines.size(), 1u);
      EXPECT_NE(sink.lines[0].find("(attributes not changed: the flags changed since the run)"),
                std::string::npos)
          << sink.lines[0];
      EXPECT_EQ(Stored(tree, "f"), (StoredEntry{"f", c.xattr, c.mode}));
    }
  }
}

// A renamed file deleted, and a new one made under its new name: the file system may give
// the new file the freed number, but it was born after the run listed the folder, so it is
// not the run's and keeps its name.
TEST(Undo, LeavesANewFileOnAFreedNumberAlone) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("a.jpg", "old");
  const Journal journal =
      RunJournaled(Prefixing(tree.path() + "a.jpg", "x_"), scratch / "run.journal");
  ASSERT_TRUE(tree.exists("x_a.jpg"));
  // A file's birth time comes from a clock that may lag a few milliseconds behind.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::filesystem::remove(tree / "x_a.jpg");
  tree.createFile("x_a.jpg", "new");

  RecordingSink sink;
  const UndoResult undone = Undo(journal, sink);
  EXPECT_EQ(undone.failures, 1u);
  EXPECT_EQ(sink.lines, std::vector<std::string>{tree / "x_a.jpg  restored to a.jpg (rename "
                                                        "failed: another file bears the name)"});
  EXPECT_EQ(ReadFile(tree / "x_a.jpg"), "new");
  EXPECT_FALSE(tree.exists("a.jpg"));
}

// A journal is a file that whoever may write it can edit: of the permission bits it gives,
// an undo restores only those a run changes, the write bits, never setuid, setgid, sticky,
// read or execute bits.
TEST(Undo, RestoresOnlyTheWriteBitsAJournalGives) {
  RunTree tree;
  TempTree scratch;
  tree.createFile("f", "f", 0644);
  Journal journal = RunJournaled(MakingReadOnly(tree / "f"), scratch / "run.journal");
  ASSERT_EQ(tree.mode("f"), 0444u);
  ASSERT_EQ(journal.changes.size(), 1u);
  ASSERT_EQ(journal.changes[0].before->parts.size(), 2u);
  journal.changes[0].before->parts[1].bytes = "6777";

  RecordingSink sink;
  EXPECT_EQ(Undo(journal, sink).failures, 0u) << ::testing::PrintToString(sink.lines);
  EXPECT_EQ(tree.mode("f"), 0666u);
}

// A damaged journal never renames an entry the run did not rename, nor gives an entry a
// name that is neither its old nor its new one: single bits flipped across the whole
// journal, each undone on the tree as the run left it.
TEST(Undo, ADamagedJournalNeverTouchesAnotherEntry) {
  const std::vector<std::string> files = {"f1.txt", "f2.txt", "f3.txt"};
  const auto renamed = [](const std::string& name) { return name.substr(0, 2) + "_x.txt"; };
  RunTree tree;
  TempTree scratch;
  for (const std::string& name : files) tree.createFile(name, name);
  RunOptions options;
  options.pattern = tree.path() + "f?.txt";
  options.modifyName = true;
  options.addSuffix = true;
  options.suffix = "_x";
  RunJournaled(options, scratch / "run.journal");
  const std::string text = ReadFile(scratch / "run.journal");
  ASSERT_GT(text.size(), 100u);

  std::size_t undone = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const int bit : {0, 2, 5}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
      std::string damaged = text;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      Journal journal;
      if (!ParseJournal(damaged, journal).ok()) continue;
      for (const JournalChange& change : journal.changes) {
        ASSERT_TRUE(change.damaged || change.folder == tree.path()) << change.folder;
      }
      // The tree as the run left it, with a file that bears a name the run could have given.
      for (const std::string& name : tree.names()) std::filesystem::remove(tree / name);
      for (const std::string& name : files) tree.createFile(renamed(name), name);
      tree.createFile("g1_x.txt", "untouched");
      RecordingSink sink;
      Undo(journal, sink);
      ++undone;
      EXPECT_EQ(ReadFile(tree / "g1_x.txt"), "untouched");
      for (const std::string& name : files) {
        const bool atOld = tree.exists(name);
        EXPECT_NE(atOld, tree.exists(renamed(name))) << name;
        EXPECT_EQ(ReadFile(tree / (atOld ? name : renamed(name))), name);
      }
      EXPECT_EQ(tree.names().size(), files.size() + 1);
    }
  }
  EXPECT_GT(undone, text.size());  // most flips leave a journal that reads
}

// Several workers take a tree back as one does: the same lines, the same journal, the same
// tree. It holds a big folder, whose words are read from its end on another thread, with
// two names of one file at the two ends of its listing, read-only files and a link to a
// folder; and small folders inside folders, many taken back at once.
TEST(Undo, SeveralWorkersTakeATreeBackAsOneDoes) {
  RunTree tree;
  TempTree scratch;
  for (int i = 0; i < 9000; ++i) {
    tree.createFile("f" + std::to_string(10000 + i) + ".dat", "", i % 5 == 0 ? 0444 : 0644);
  }
  tree.createFile("a_shared.s", "shared");
  ASSERT_EQ(::link((tree / "a_shared.s").c_str(), (tree / "zz_shared.s").c_str()), 0);
  tree.createLink("zz_link", "m_dir");
  for (int i = 0; i < 41; ++i) {
    const std::string folder = "m_dir" + std::to_string(i);
    tree.createDir(folder);
    tree.createDir(folder + "/sub");
    for (int j = 0; j < 12; ++j) tree.createFile(folder + "/g" + std::to_string(j) + ".txt");
    for (int j = 0; j < 3; ++j) {
      tree.createFile(folder + "/sub/h" + std::to_string(j) + ".txt", "", 0444);
    }
  }
  tree.createDir("m_dir");
  // The suffix goes before an extension: the folders' names have none and stay, so the run
  // walks them.
  RunOptions options = Prefixing(tree.path() + "*", "");
  options.addPrefix = false;
  options.addSuffix = true;
  options.suffix = "_x";
  options.acceptAny = true;
  options.setHidden = true;
  // Every entry's path, word and mode, each folder listed once.
  const auto snapshot = [&] {
    std::vector<std::string> seen;
    std::vector<std::string> folders{""};
    for (std::size_t at = 0; at < folders.size(); ++at) {
      const std::string folder = folders[at];
      for (const auto& entry : platform::SystemFileServices().ListFolder(tree / folder, "*")) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string path = folder + entry.name;
        seen.push_back(path + " " + std::to_string(entry.attributes) + " " +
                       std::to_string(tree.mode(path)));
        if (entry.attributes & platform::kDirectory && !std::filesystem::is_symlink(tree / path)) {
          folders.push_back(path + "/");
        }
      }
    }
    return seen;
  };
  const auto records = [](const std::string& path) {
    Journal journal;
    EXPECT_TRUE(ReadJournal(path, journal).ok());
    std::vector<std::string> seen;
    for (const JournalChange& change : journal.changes) {
      seen.push_back(change.folder + " " + change.listedName + " " + change.newName + " " +
                     std::to_string(change.identity.file) + " " +
                     std::to_string(change.before.has_value()));
    }
    return std::pair(journal, seen);
  };
  const auto undo = [&](const Journal& journal, const std::string& ownPath, unsigned workers,
                        RecordingSink& sink) {
    Status status;
    auto own = JournalWriter::Create(ownPath, NewJournalHeader("undo", true), status);
    EXPECT_TRUE(own) << status.reason;
    const UndoResult result = Undo(journal, sink, own.get(), workers);
    EXPECT_TRUE(own->Finish().ok());
    return result;
  };
  const auto before = snapshot();
  const Journal journal = RunJournaled(options, scratch / "run.journal");
  const auto after = snapshot();
  ASSERT_NE(after, before);

  RecordingSink one;
  const UndoResult onOne = undo(journal, scratch / "1.journal", 1, one);
  EXPECT_EQ(onOne.failures, 0u);
  EXPECT_EQ(snapshot(), before);
  const auto [undoneOnce, onceRecords] = records(scratch / "1.journal");
  for (const unsigned workers : {2u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    RecordingSink redo;
    Undo(undoneOnce, redo);
    ASSERT_EQ(snapshot(), after);
    RecordingSink sink;
    const std::string own = scratch / (std::to_string(workers) + ".journal");
    const UndoResult result = undo(journal, own, workers, sink);
    EXPECT_EQ(result.failures, 0u);
    EXPECT_EQ(result.renamesRestored, onOne.renamesRestored);
    EXPECT_EQ(result.attributesRestored, onOne.attributesRestored);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(sink.lines, one.lines);
    EXPECT_EQ(records(own).second, onceRecords);
  }
}
// A kernel that will not open the folder "locked", as for a user who may not read it.
class LockedFolder : public platform::linux_fs::SystemCalls {
 public:
  int OpenAt(int dirFd, const char* path, int flags) override {
    std::string_view name = path;
    while (name.ends_with('/')) name.remove_suffix(1);
    if ((flags & O_DIRECTORY) && name.substr(name.rfind('/') + 1) == "locked") {
      errno = EACCES;
      return -1;
    }
    return SystemCalls::OpenAt(dirFd, path, flags);
  }
};

// A folder the undo cannot list is no empty folder: its changes are reported as not read,
// and the next plain undo takes them back once it can. A folder moved away holds none of the
// run's entries any more: reported once, it holds no later undo.
TEST(Undo, AFolderThatCannotBeListedIsReportedAndTriedAgain) {
  RunTree tree;
  TempTree state;
  const testsupport::StateHomeOverride home(state.path());
  for (const char* folder : {"locked", "moved", "ok"}) {
    tree.createDir(folder);
    tree.createFile(std::string(folder) + "/fx");
  }
  // Takes the "f" off the files' names; the folders keep theirs, and so are walked.
  RunOptions options = testsupport::Pattern(tree.path() + "*");
  options.modifyName = true;
  options.removeFromName = true;
  options.removeText = "f";
  RecordingSink runSink;
  platform::linux_fs::SystemCalls plain;
  platform::linux_fs::LinuxFileServices files(plain);
  testsupport::RunInRunsFolder(options, runSink, files);
  std::filesystem::rename(tree / "moved", tree / "away");

  LockedFolder locked;
  platform::linux_fs::LinuxFileServices lockedFiles(locked);
  RecordingSink sink;
  std::optional<UndoResult> undone = testsupport::PlainUndo(sink, lockedFiles);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->failures, 2u);
  std::sort(sink.lines.begin(), sink.lines.end());
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            tree / "locked/x  restored to fx (folder not read: Permission denied)",
                            tree / "moved/x  restored to fx (folder not read: no such folder)",
                            tree / "ok/x  restored to fx",
                        }));

  RecordingSink again;
  undone = testsupport::PlainUndo(again, files);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->failures, 0u);
  EXPECT_EQ(again.lines, std::vector<std::string>{tree / "locked/x  restored to fx"});
  EXPECT_EQ(tree.names("locked"), std::set<std::string>{"fx"});
  EXPECT_EQ(testsupport::PlainUndo(again, files), std::nullopt);
}

// A volume mounted again between the run and its undo, as a disk plugged in again: an ext4
// image attached to another loop device, and an NTFS volume mounted again by ntfs-3g, while
// another volume holds the device number the first mount had. The undo knows its files.
TEST(Undo, KnowsItsFilesOnAVolumeMountedAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a volume needs root";
  TempTree scratch;
  TempTree state;
  const testsupport::StateHomeOverride home(state.path());
  const std::string image = scratch / "ext4.img";
  const std::string mount = scratch.createDir("mnt");
  const auto shell = [](const std::string& command) { return std::system(command.c_str()); };
  if (shell("truncate -s 16M '" + image + "' && mkfs.ext4 -q '" + image + "'") != 0) {
    GTEST_SKIP() << "no mkfs.ext4";
  }
  const auto attach = [&] {
    const std::string out = scratch / "loop";
    if (shell("losetup -f --show '" + image + "' > '" + out + "'") != 0) return std::string();
    std::string device = ReadFile(out);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    return device;
  };
  const std::string first = attach();
  if (first.empty() || shell("mount '" + first + "' '" + mount + "'") != 0) {
    GTEST_SKIP() << "no loop device to mount an ext4 image on";
  }
  std::string second;
  struct Detach {
    const std::function<int(const std::string&)> shell;
    const std::string& mount;
    std::vector<const std::string*> devices;
    ~Detach() {
      shell("umount '" + mount + "' 2>/dev/null");
      for (const std::string* device : devices) {
        if (!device->empty()) shell("losetup -d '" + *device + "' 2>/dev/null");
      }
    }
  } detach{shell, mount, {&first, &second}};
  std::filesystem::create_directory(mount + "/d");
  std::ofstream(mount + "/d/photo.jpg") << "x";
  RecordingSink sink;
  testsupport::RunInRunsFolder(Prefixing(mount + "/d/*.jpg", "x_"), sink,
                               platform::SystemFileServices());
  ASSERT_TRUE(std::filesystem::exists(mount + "/d/x_photo.jpg"));
  ASSERT_EQ(shell("umount '" + mount + "'"), 0);
  second = attach();  // before the first is let go, so that it gets another device
  ASSERT_FALSE(second.empty());
  ASSERT_EQ(shell("mount '" + second + "' '" + mount + "'"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(mount.c_str(), &st), 0);

  RecordingSink undoSink;
  const std::optional<UndoResult> undone =
      testsupport::PlainUndo(undoSink, platform::SystemFileServices());
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->failures, 0u) << ::testing::PrintToString(undoSink.lines);
  EXPECT_TRUE(std::filesystem::exists(mount + "/d/photo.jpg"));

  testsupport::NtfsVolume ntfs;
  if (!ntfs.skipReason().empty()) GTEST_SKIP() << ntfs.skipReason();
  std::filesystem::create_directory(ntfs / "d");
  std::ofstream(ntfs / "d/photo.jpg") << "x";
  testsupport::RunInRunsFolder(Prefixing(ntfs / "d/*.jpg", "x_"), sink,
                               platform::SystemFileServices());
  ASSERT_TRUE(std::filesystem::exists(ntfs / "d/x_photo.jpg"));
  testsupport::NtfsVolume other;  // takes the device number the first mount let go
  ntfs.remount();
  RecordingSink ntfsUndo;
  const std::optional<UndoResult> ntfsUndone =
      testsupport::PlainUndo(ntfsUndo, platform::SystemFileServices());
  ASSERT_TRUE(ntfsUndone);
  EXPECT_EQ(ntfsUndone->failures, 0u) << ::testing::PrintToString(ntfsUndo.lines);
  EXPECT_TRUE(std::filesystem::exists(ntfs / "d/photo.jpg"));
}

}  // namespace
}  // namespace quindova::run
