// quindova-bench-tree: makes the deterministic folder trees the benchmark renames, and checks
// afterwards that a contender did its whole job on one.
//
//   quindova-bench-tree make  SHAPE ENTRIES DIR       creates DIR and the tree inside it
//   quindova-bench-tree check SHAPE ENTRIES JOB DIR   compares DIR with what JOB leaves
//
// SHAPE is "nested" (folders inside folders, about fifty files each) or "flat" (one folder);
// ENTRIES counts every file and folder below DIR. JOB is "list" (nothing changes), "suffix"
// (every file gains "_x" before its extension) or "attrs" (the suffix, and every entry's
// flags become archive alone). The same SHAPE and ENTRIES always give the same tree: names of
// varied length, some upper-case, some non-ASCII, some read-only files, some entries with
// user.DOSATTRIB in the legacy text form Samba and Wine read.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
constexpr mode_t kFileMode = 0644;
constexpr mode_t kReadOnlyFileMode = 0444;
constexpr mode_t kFolderMode = 0755;
constexpr std::size_t kMaxNameBytes = 240;  // leaves room for the suffix within 255 bytes

// splitmix64: small, fast, and the same sequence on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
  bool Percent(unsigned chance) { return Below(100) < chance; }

 private:
  std::uint64_t state_;
};

struct Folder {
  std::size_t parent = 0;  // index into the folder list; the root is its own parent
  std::string path;        // relative to the tree's top, "" for the top, else ending in "/"
  std::string dosAttrib;   // value of user.DOSATTRIB, empty when absent
};

struct File {
  std::size_t folder = 0;
  std::string base;  // without dot
  std::string extension;
  bool readOnly = false;
  std::string dosAttrib;
};

struct Tree {
  std::vector<Folder> folders;  // [0] is the top
  std::vector<File> files;
};

const std::vector<std::string_view> kPlainCharacters = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "_", "-", " "};
const std::vector<std::string_view> kUpperCharacters = {"A", "B", "C", "D", "E", "F", "G", "H",
                                                        "I", "J", "K", "L", "M", "N", "O", "P",
                                                        "Q", "R", "S", "T", "U", "V", "W", "Z"};
const std::vector<std::string_view> kNonAsciiCharacters = {
    "é", "ü", "ß", "ñ", "ø", "Å", "Ж", "я", "λ", "Ω", "日", "本", "語", "€", "ğ", "İ", "😀"};
const std::vector<std::string_view> kExtensions = {"txt", "jpg", "JPG",  "log", "tar", "dat",
                                                   "c",   "md",  "jpeg", "pdf", "bäk", "Log"};
const std::vector<std::string_view> kFileDosAttribs = {"0x20", "0x22", "0x24", "0x26",
                                                       "0x0",  "0x2",  "0x21", "0x27"};
// Samba writes the directory bit into a folder's value; every value here leaves the folder's
// word at 16 or 18, so the walk enters it.
const std::vector<std::string_view> kFolderDosAttribs = {"0x10", "0x12", "0x0", "0x2"};

template <typename T>
const T& Pick(Random& random, const std::vector<T>& choices) {
  return choices[random.Below(choices.size())];
}

// A name part of random length and mix, kept within kMaxNameBytes with its tail added.
std::string RandomText(Random& random, std::string_view tail) {
  const unsigned kind = random.Below(100);
  std::size_t length = 1 + random.Below(24);
  if (kind >= 92) length = 60 + random.Below(120);  // some long names
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    std::string_view piece = Pick(random, kPlainCharacters);
    if (kind >= 60 && kind < 78 && random.Percent(30)) piece = Pick(random, kUpperCharacters);
    if (kind >= 78 && random.Percent(25)) piece = Pick(random, kNonAsciiCharacters);
    if (text.size() + piece.size() + tail.size() > kMaxNameBytes - 8) break;
    text += piece;
  }
  text += tail;
  return text;
}

// "-" and the number, the unique end of every generated name.
std::string NumberTail(std::size_t number) {
  std::string tail(1, '-');
  tail += std::to_string(number);
  return tail;
}

// A DOSATTRIB value, half of them with the trailing NUL some writers add.
std::string DosAttribValue(Random& random, const std::vector<std::string_view>& values) {
  std::string value(Pick(random, values));
  if (random.Percent(50)) value.push_back('\0');
  return value;
}

// Folders get a parent picked among those made before them (a random recursive tree, a
// dozen levels deep at most in practice); files land in a random folder. Every base ends in
// "-" and a unique number, so neither the names nor the renamed names can collide.
Tree DescribeTree(bool nested, std::size_t entries) {
  Random random(nested ? 0x51A7E5EEDull : 0xF1A7F1A7ull);
  Tree tree;
  tree.folders.push_back({0, "", ""});
  const std::size_t folderCount = nested ? entries / 50 : 0;
  for (std::size_t i = 1; i <= folderCount; ++i) {
    Folder folder;
    folder.parent = random.Below(i);
    folder.path = tree.folders[folder.parent].path + RandomText(random, NumberTail(i)) + "/";
    if (random.Percent(10)) folder.dosAttrib = DosAttribValue(random, kFolderDosAttribs);
    tree.folders.push_back(std::move(folder));
  }
  const std::size_t fileCount = entries - folderCount;
  tree.files.reserve(fileCount);
  for (std::size_t i = 0; i < fileCount; ++i) {
    File file;
    file.folder = random.Below(tree.folders.size());
    file.extension = Pick(random, kExtensions);
    file.base = RandomText(random, NumberTail(i));
    file.readOnly = random.Percent(10);
    if (random.Percent(20)) file.dosAttrib = DosAttribValue(random, kFileDosAttribs);
    tree.files.push_back(std::move(file));
  }
  return tree;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "quindova-bench-tree: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool SetDosAttrib(int fd, const std::string& value, const std::string& what) {
  if (value.empty()) return true;
  if (fsetxattr(fd, kDosAttrib, value.data(), value.size(), 0) != 0) return Fail(what);
  return true;
}

bool MakeTree(const Tree& tree, const std::string& top) {
  if (mkdir(top.c_str(), kFolderMode) != 0) return Fail("mkdir " + top);
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return Fail("open " + top);
  bool ok = true;
  for (std::size_t i = 1; ok && i < tree.folders.size(); ++i) {
    const Folder& folder = tree.folders[i];
    if (mkdirat(topFd, folder.path.c_str(), kFolderMode) != 0) {
      ok = Fail("mkdir " + folder.path);
      break;
    }
    if (folder.dosAttrib.empty()) continue;
    const int fd = openat(topFd, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 ? SetDosAttrib(fd, folder.dosAttrib, folder.path) : Fail("open " + folder.path);
    if (fd >= 0) close(fd);
  }
  for (std::size_t i = 0; ok && i < tree.files.size(); ++i) {
    const File& file = tree.files[i];
    const std::string path = tree.folders[file.folder].path + file.base + "." + file.extension;
    const int fd = openat(topFd, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          file.readOnly ? kReadOnlyFileMode : kFileMode);
    if (fd < 0) {
      ok = Fail("create " + path);
      break;
    }
    ok = SetDosAttrib(fd, file.dosAttrib, path);
    close(fd);
  }
  close(topFd);
  return ok;
}

// What one entry of a tree looks like on disk.
struct EntryState {
  bool folder = false;
  mode_t mode = 0;
  std::string dosAttrib;  // "(none)" when absent

  bool operator==(const EntryState&) const = default;
};

std::string Describe(const EntryState& state) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(state.mode));
  std::string shown;
  for (char c : state.dosAttrib) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return std::string(state.folder ? "folder" : "file") + " mode " + mode + " DOSATTRIB " + shown;
}

std::string AbsentOr(const std::string& value) { return value.empty() ? "(none)" : value; }

// The entries a tree should hold after `job`, by path relative to its top.
std::map<std::string, EntryState> ExpectedEntries(const Tree& tree, const std::string& job) {
  const bool renamed = job != "list";
  const bool attributes = job == "attrs";
  const mode_t mask = umask(0);
  umask(mask);
  std::map<std::string, EntryState> expected;
  for (std::size_t i = 1; i < tree.folders.size(); ++i) {
    const Folder& folder = tree.folders[i];
    std::string path = folder.path.substr(0, folder.path.size() - 1);
    expected[path] = {true, kFolderMode, attributes ? "0x20" : AbsentOr(folder.dosAttrib)};
  }
  for (const File& file : tree.files) {
    const std::string name = file.base + (renamed ? "_x." : ".") + file.extension;
    mode_t mode = file.readOnly ? kReadOnlyFileMode : kFileMode;
    // Clearing read only gives back a write bit wherever a read bit is set, within the umask.
    if (attributes && file.readOnly) mode |= ((mode & 0444) >> 1) & ~mask;
    expected[tree.folders[file.folder].path + name] = {
        false, mode, attributes ? "0x20" : AbsentOr(file.dosAttrib)};
  }
  return expected;
}

std::string ReadDosAttrib(int folderFd, const char* name) {
  const std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
  char value[256];
  const ssize_t size = lgetxattr(path.c_str(), kDosAttrib, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// Every entry below `folderFd`, recursively, by path relative to the top.
bool ReadEntries(int folderFd, const std::string& prefix,
                 std::map<std::string, EntryState>& found) {
  DIR* dir = fdopendir(folderFd);
  if (!dir) return Fail("list " + prefix);
  std::vector<std::string> subfolders;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      closedir(dir);
      return Fail("stat " + prefix + entry->d_name);
    }
    EntryState state{S_ISDIR(info.st_mode), static_cast<mode_t>(info.st_mode & 07777),
                     ReadDosAttrib(dirfd(dir), entry->d_name)};
    found[prefix + entry->d_name] = state;
    if (state.folder) subfolders.emplace_back(entry->d_name);
  }
  bool ok = true;
  for (const std::string& name : subfolders) {
    const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 ? ReadEntries(fd, prefix + name + "/", found) : Fail("open " + prefix + name);
    if (!ok) break;
  }
  closedir(dir);
  return ok;
}

// The hidden, system and archive flags an entry's user.DOSATTRIB value gives it, as Samba,
// Wine and Quindova read it: a file without one is archive, a folder without one has none.
unsigned FlagsOf(const EntryState& state) {
  if (state.dosAttrib == "(none)") return state.folder ? 0u : 0x20u;
  return static_cast<unsigned>(std::strtoul(state.dosAttrib.c_str(), nullptr, 16)) & 0x26u;
}

// Whether `found` is what `expected` asks. After the attribute job the flags must be
// archive alone, however they are stored: an entry whose flags were archive alone already
// need not be written, and a folder's value may keep its directory bit.
bool Matches(const EntryState& found, const EntryState& expected, bool byFlags) {
  if (!byFlags) return found == expected;
  return found.folder == expected.folder && found.mode == expected.mode &&
         FlagsOf(found) == FlagsOf(expected);
}

// Compares the tree at `top` with what `job` should have left; reports the first few
// differences. A name missing, surplus, renamed twice or an entry replaced all show here.
bool CheckTree(const Tree& tree, const std::string& job, const std::string& top) {
  const auto expected = ExpectedEntries(tree, job);
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return Fail("open " + top);
  std::map<std::string, EntryState> found;
  if (!ReadEntries(topFd, "", found)) return false;
  std::size_t problems = 0;
  auto report = [&](const std::string& text) {
    if (++problems <= 10) std::fprintf(stderr, "  %s\n", text.c_str());
  };
  for (const auto& [path, state] : expected) {
    const auto it = found.find(path);
    if (it == found.end()) {
      report("missing: " + path);
    } else if (!Matches(it->second, state, job == "attrs")) {
      report("differs: " + path + ": " + Describe(it->second) + ", expected " + Describe(state));
    }
  }
  for (const auto& [path, state] : found) {
    if (!expected.contains(path)) report("unexpected: " + path);
  }
  if (problems > 0) {
    std::fprintf(stderr, "quindova-bench-tree: %s after job %s: %zu problems (of %zu entries)\n",
                 top.c_str(), job.c_str(), problems, expected.size());
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quindova-bench-tree make SHAPE ENTRIES DIR\n"
               "       quindova-bench-tree check SHAPE ENTRIES JOB DIR\n"
               "SHAPE: nested | flat; JOB: list | suffix | attrs\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string command = argv[1];
  const std::string shape = argv[2];
  char* end = nullptr;
  const unsigned long long entries = std::strtoull(argv[3], &end, 10);
  if ((shape != "nested" && shape != "flat") || *end != '\0' || entries == 0) return Usage();
  const Tree tree = DescribeTree(shape == "nested", entries);
  if (command == "make" && argc == 5) return MakeTree(tree, argv[4]) ? 0 : 1;
  if (command == "check" && argc == 6) {
    const std::string job = argv[4];
    if (job != "list" && job != "suffix" && job != "attrs") return Usage();
    return CheckTree(tree, job, argv[5]) ? 0 : 1;
  }
  return Usage();
}
