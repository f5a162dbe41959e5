// quindova-batch run as a process on a real NTFS volume mounted through ntfs-3g: the flags it
// reads and sets are the NTFS attributes Windows shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "profile/Profile.h"
#include "testsupport/NtfsVolume.h"
#include "testsupport/TempTree.h"

namespace quindova::cli {
namespace {

using profile::Profile;
using testsupport::NtfsVolume;
using testsupport::ReadFile;
using testsupport::TempTree;

// GoogleTest builds a new volume and scratch folder for each test. A test lays out entries with
// chosen attribute words, runs a job through Run, then reads words or names back from the volume.
class NtfsBatch : public ::testing::Test {
 protected:
  // GoogleTest runs no test body after a skip or a fatal failure here, so the tests use `volume`
  // without asking again whether it is mounted.
  void SetUp() override {
    if (!volume.skipReason().empty()) GTEST_SKIP() << volume.skipReason();
    ASSERT_TRUE(volume.mounted());
  }

  // Longer than a few bytes: ntfs-3g reads a short file with the system flag as one of
  // Interix's special files.
  void createFile(const std::string& name, std::uint32_t word) {
    // The temporary stream closes at the end of this statement, so the 64 bytes are written before
    // the word, which may include read-only, is set.
    std::ofstream(volume / name) << std::string(64, 'x');
    volume.setWord(name, word);
  }
  void createDir(const std::string& name, std::uint32_t word) {
    std::filesystem::create_directory(volume / name);
    volume.setWord(name, word);
  }

  // Runs quindova-batch on `job` (with --dry-run when `dryRun`); its exit status, with
  // standard output in `out`.
  int Run(const Profile& job, std::string& out, bool dryRun = false) {
    const std::string profilePath = scratch / "job.profile";
    EXPECT_TRUE(profile::SaveProfileFile(profilePath, job).ok());
    const std::string outPath = scratch / "stdout";
    const pid_t child = ::fork();
    // If exec fails, _exit ends the child with 127 without running the exit handlers it inherited
    // or returning into GoogleTest a second time.
    if (child == 0) {
      // A test may call Run twice with this same path; without O_TRUNC a longer earlier log would
      // leave its tail behind.
      const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      if (dryRun) {
        ::execl(QUINDOVA_BATCH_PROGRAM, QUINDOVA_BATCH_PROGRAM, "--dry-run", profilePath.c_str(),
                nullptr);
      } else {
        ::execl(QUINDOVA_BATCH_PROGRAM, QUINDOVA_BATCH_PROGRAM, profilePath.c_str(), nullptr);
      }
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    out = ReadFile(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  NtfsVolume volume;
  TempTree scratch;
};

// Accepted and Desired boxes by their profile flags, and how each starting word ends.
struct AttributeRow {
  std::vector<std::size_t> boxes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // before, after
};

TEST_F(NtfsBatch, TheAttributeTableActsOnTheNtfsWord) {
  using namespace profile;
  // The bits are those of Windows: 0x1 read-only, 0x2 hidden, 0x4 system, 0x20 archive, 0x80
  // normal, 0x2000 not content indexed. An accepted file loses the first four and gains the
  // desired ones: under kAcceptAny alone 0x27 has nothing left and ends as 0x80, while 0x2022
  // keeps 0x2000. A file not accepted keeps its word: under kAcceptHidden 0x22 becomes 0x1, but
  // 0x21 stays. With no accept box, kSetHidden changes nothing.
  const AttributeRow rows[] = {
      {{kSetHidden}, {{0x22, 0x22}, {0x80, 0x80}}},
      {{kAcceptAny}, {{0x27, 0x80}, {0x2022, 0x2000}, {0x80, 0x80}}},
      {{kAcceptAny, kSetHidden, kSetReadOnly}, {{0x24, 0x3}, {0x80, 0x3}, {0x2020, 0x2003}}},
      {{kAcceptHidden, kSetReadOnly}, {{0x2, 0x1}, {0x22, 0x1}, {0x1, 0x1}, {0x21, 0x21}}},
      {{kAcceptArchive, kSetArchive},
       {{0x20, 0x20},
        {0x21, 0x20},
        {0x22, 0x20},
        {0x24, 0x20},
        {0x1, 0x1},
        {0x6, 0x6},
        {0x80, 0x80}}},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    const std::string folder = "row" + std::to_string(row);
    createDir(folder, 0x10);
    for (std::size_t i = 0; i < rows[row].words.size(); ++i) {
      createFile(folder + "/f" + std::to_string(i), rows[row].words[i].first);
    }
    Profile job;
    job.texts[kPattern] = volume / folder + "/*.*";
    for (std::size_t box : rows[row].boxes) job.flags[box] = true;
    std::string out;
    EXPECT_EQ(Run(job, out), 0) << out;
    for (std::size_t i = 0; i < rows[row].words.size(); ++i) {
      EXPECT_EQ(volume.word(folder + "/f" + std::to_string(i)), rows[row].words[i].second)
          << "row " << row << ", word " << rows[row].words[i].first;
    }
  }
}

TEST_F(NtfsBatch, AWholeRunReadsAndSetsTheWordsWindowsShows) {
  createDir("top", 0x10);
  createFile("top/a.txt", 0x22);
  createDir("top/entered", 0x10);
  createFile("top/entered/in.txt", 0x20);
  createDir("top/hidden", 0x12);
  createFile("top/hidden/h.txt", 0x20);
  createDir("top/skipped", 0x30);  // archive: listed but not entered, as on Windows
  createFile("top/skipped/out.txt", 0x20);
  // The not-indexed bit keeps the walk out of this folder, while plain 0x10 and hidden 0x12 are
  // entered, so neither out.txt may appear in the log.
  createDir("top/notindexed", 0x2010);
  createFile("top/notindexed/out.txt", 0x20);

  Profile job;
  job.texts[profile::kPattern] = volume / "top/*.*";
  job.flags[profile::kAcceptAny] = true;
  job.flags[profile::kSetReadOnly] = true;
  job.flags[profile::kSetArchive] = true;
  std::string out;
  EXPECT_EQ(Run(job, out), 0) << out;

  const std::string top = volume / "top/";
  // kModifyName is not ticked, so the new name equals the old. Entries that are not hidden have
  // two spaces where the hidden mark would stand.
  EXPECT_NE(out.find(top + "a.txt (hidden file) renamed to a.txt\n"), std::string::npos) << out;
  EXPECT_NE(out.find(top + "hidden (hidden file) renamed to hidden\n"), std::string::npos);
  EXPECT_NE(out.find(top + "entered/in.txt  renamed to in.txt\n"), std::string::npos);
  EXPECT_NE(out.find(top + "hidden/h.txt  renamed to h.txt\n"), std::string::npos);
  EXPECT_EQ(out.find("out.txt"), std::string::npos) << out;

  EXPECT_EQ(volume.word("top/a.txt"), 0x21u);
  // The folder bit 0x10 survives while 0x1 and 0x20 are added, giving 0x31. Folders that are
  // listed but not entered change too: 0x2010 becomes 0x2031.
  EXPECT_EQ(volume.word("top/entered"), 0x31u);
  EXPECT_EQ(volume.word("top/entered/in.txt"), 0x21u);
  EXPECT_EQ(volume.word("top/hidden/h.txt"), 0x21u);
  EXPECT_EQ(volume.word("top/skipped"), 0x31u);
  EXPECT_EQ(volume.word("top/notindexed"), 0x2031u);
  EXPECT_EQ(volume.word("top/skipped/out.txt"), 0x20u);
}

TEST_F(NtfsBatch, ANameWindowsCannotOpenIsAFailedRename) {
  createDir("names", 0x10);
  createFile("names/a.txt", 0x20);
  Profile job;
  job.texts[profile::kPattern] = volume / "names/*.txt";
  job.flags[profile::kModifyName] = true;
  job.flags[profile::kAddPrefix] = true;
  // Windows reserves the device name CON even when an extension follows, so the prefix makes
  // CON.a.txt, a name it cannot open.
  job.texts[profile::kPrefix] = "CON.";
  std::string preview;
  EXPECT_EQ(Run(job, preview, true), 3);  // a dry run foresees it
  std::string out;
  EXPECT_EQ(Run(job, out), 3);
  EXPECT_NE(out.find("not a valid name on this volume"), std::string::npos) << out;
  EXPECT_EQ(preview, out);
  EXPECT_TRUE(std::filesystem::exists(volume / "names/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(volume / "names/CON.a.txt"));
}

}  // namespace
}  // namespace quindova::cli
