// The Linux file services against the least a program can do for the same work: read a
// folder with getdents64 and rename every entry with renameat2. Each iteration renames every
// file of a folder of many files from one prefix to the other.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"

namespace {

using quindova::platform::ListedEntry;
using quindova::platform::linux_fs::LinuxFileServices;
using quindova::platform::linux_fs::RealSystemCalls;

// A folder of `count` empty files named a_000000, a_000001 ...; removed at exit.
class Folder {
 public:
  explicit Folder(int count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quindova-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern + "/";
    for (int i = 0; i < count; ++i) std::ofstream(path_ + NameFor('a', i));
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

  static std::string NameFor(char prefix, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%c_%06d", prefix, index);
    return name;
  }

 private:
  std::string path_;
};

// The other prefix for a name: a_ becomes b_ and back.
char Other(char prefix) { return prefix == 'a' ? 'b' : 'a'; }

// The names of the open folder `fd` but "." and "..", read with bare getdents64 calls.
void ReadNames(int fd, std::vector<char>& buffer, std::vector<std::string>& names) {
  names.clear();
  for (long filled; (filled = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
    for (long offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
      offset += entry->d_reclen;
    }
  }
}

// Renames every one of `names` in the open folder `fd` to the other prefix, never replacing.
void SwapPrefixes(int fd, const std::vector<std::string>& names) {
  char newName[32];
  for (const std::string& name : names) {
    std::snprintf(newName, sizeof newName, "%c%s", Other(name[0]), name.c_str() + 1);
    if (::renameat2(fd, name.c_str(), fd, newName, RENAME_NOREPLACE) != 0) std::abort();
  }
}

void PlainSystemCalls(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  std::vector<char> buffer(256 * 1024);
  std::vector<std::string> names;
  for (auto _ : state) {
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ReadNames(fd, buffer, names);
    SwapPrefixes(fd, names);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same with the two calls per file that the attribute word needs: the mode for read
// only, and user.DOSATTRIB for hidden, system and archive. The least any program can do that
// reports each file's flags.
void PlainSystemCallsWithAttributes(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  std::vector<char> buffer(256 * 1024);
  std::vector<std::string> names;
  for (auto _ : state) {
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ReadNames(fd, buffer, names);
    for (const std::string& name : names) {
      struct stat st {};
      char value[256];
      ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      RealSystemCalls().GetXattrAt(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, "user.DOSATTRIB", value,
                                   sizeof value);
      benchmark::DoNotOptimize(st);
    }
    SwapPrefixes(fd, names);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LinuxServices(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  LinuxFileServices files(RealSystemCalls());
  for (auto _ : state) {
    const std::vector<ListedEntry> listed = files.ListFolder(folder.path(), "*");
    for (const ListedEntry& entry : listed) {
      if (entry.name[0] == '.') continue;
      std::string newName = entry.name;
      newName[0] = Other(newName[0]);
      if (!files.RenameNoReplace(folder.path(), entry.name, newName).ok()) std::abort();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Listing alone: what the services add to a bare getdents64 loop (a stat and an attribute
// read per file, the mask, the sort).
void LinuxServicesListOnly(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  LinuxFileServices files(RealSystemCalls());
  for (auto _ : state) benchmark::DoNotOptimize(files.ListFolder(folder.path(), "*.*"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(PlainSystemCalls)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainSystemCallsWithAttributes)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LinuxServices)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LinuxServicesListOnly)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
