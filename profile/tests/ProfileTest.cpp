#include "profile/Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/TempTree.h"

namespace quindova::profile {
namespace {

using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::TempTree;

// 18 flags (given as a string of '0'/'1' or raw bytes) followed by the seven texts.
std::string Bytes(std::string flags, const std::vector<std::string>& texts) {
  for (char& c : flags) c = c == '1' ? '\1' : (c == '0' ? '\0' : c);
  for (const auto& text : texts) flags += text + '\0';
  return flags;
}

const std::string kStartUpBytes = Bytes(std::string(18, '0'), {"", "", "", "", "0", "", "0"});

Profile EveryFieldSet() {
  Profile p;
  p.flags.fill(true);
  p.flags[kAcceptSystem] = false;  // a mix, so that a shifted flag shows
  p.flags[kRemovePostfix] = false;
  p.texts = {"/home/anna/Fotos/Überblick/*.jpg", "pré_", "_süß", ".日本", "12", "IMG", "0x1F"};
  return p;
}

TEST(ProfileCodec, StartUpProfileIsTheKnown27Bytes) {
  std::string bytes = EncodeProfile(Profile{});
  EXPECT_EQ(bytes.size(), 27u);
  EXPECT_EQ(bytes, kStartUpBytes);
}

TEST(ProfileCodec, EveryFieldRoundTrips) {
  Profile original = EveryFieldSet();
  std::string bytes = EncodeProfile(original);
  EXPECT_EQ(bytes, Bytes("101111111111110111", {"/home/anna/Fotos/Überblick/*.jpg", "pré_", "_süß",
                                                ".日本", "12", "IMG", "0x1F"}));
  Profile read;
  ASSERT_TRUE(DecodeProfile(bytes, read).ok());
  EXPECT_EQ(read, original);
}

TEST(ProfileCodec, AnyNonZeroFlagByteIsATickAndIsWrittenBackAsOne) {
  std::string flags(18, '\0');
  flags[kAcceptHidden] = '\2';
  flags[kCutLast] = '\xFF';
  Profile read;
  ASSERT_TRUE(DecodeProfile(Bytes(flags, {"", "", "", "", "0", "", "0"}), read).ok());
  EXPECT_TRUE(read.flags[kAcceptHidden]);
  EXPECT_TRUE(read.flags[kCutLast]);
  EXPECT_FALSE(read.flags[kAcceptSystem]);
  std::string written = EncodeProfile(read);
  EXPECT_EQ(written[kAcceptHidden], '\1');
  EXPECT_EQ(written[kCutLast], '\1');
}

TEST(ProfileCodec, BytesAfterTheSeventhTextAreIgnored) {
  Profile read;
  ASSERT_TRUE(DecodeProfile(kStartUpBytes + "junk\0more"s, read).ok());
  EXPECT_EQ(read, Profile{});
}

TEST(ProfileCodec, MalformedBytesAreRefusedWithAReasonAndChangeNothing) {
  const std::string flags(18, '\0');
  const std::string longText(kMaxTextBytes + 1, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", "", "not a profile: the file is empty"},
      {"17 bytes", std::string(17, '\1'), "not a profile: ends inside the flags"},
      {"flags only", flags, "not a profile: ends inside text 1"},
      {"seventh text unterminated",
       flags + "a\0b\0c\0d\0"
               "0\0e\0"
               "12"s,
       "not a profile: ends inside text 7"},
      {"third text too long",
       flags + "a\0b\0"s + longText +
           "\0\0"
           "0\0\0"
           "0\0"s,
       "not a profile: text 3 is longer than 32767 bytes"},
      {"too long and unterminated", flags + longText,
       "not a profile: text 1 is longer than 32767 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile kept = EveryFieldSet();
    platform::Status status = DecodeProfile(c.bytes, kept);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, c.reason);
    EXPECT_EQ(kept, EveryFieldSet());
  }
}

TEST(ProfileCodec, TextOfExactlyTheLimitIsAccepted) {
  const std::string longest(kMaxTextBytes, 'x');
  Profile read;
  ASSERT_TRUE(
      DecodeProfile(Bytes(std::string(18, '0'), {longest, "", "", "", "0", "", "0"}), read).ok());
  EXPECT_EQ(read.texts[kPattern], longest);
}

TEST(ProfileCodec, TextsThatAreNotUtf8AreReadAsWindows1252) {
  struct Case {
    std::string stored;
    std::string read;
  };
  const Case cases[] = {
      {"caf\xE9", "café"},
      {"\x80 \x9F \xA0", "€ Ÿ \u00A0"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},  // undefined: kept as is
      {"\xC0\xAF", "À¯"},                                          // overlong UTF-8 form
      {"\xED\xA0\x80", "í\u00A0€"},                                // UTF-16 surrogate
      {"Stra\xC3\x9F"
       "e",
       "Straße"},          // valid UTF-8 stays
      {"\xE2\x82", "â‚"},  // cut-off sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Profile read;
    ASSERT_TRUE(
        DecodeProfile(Bytes(std::string(18, '0'), {"", c.stored, "", "", "0", "", "0"}), read)
            .ok());
    EXPECT_EQ(read.texts[kPrefix], c.read);
  }
}

TEST(ProfileCodec, UnwritableTextsAreRefused) {
  Profile withZero;
  withZero.texts[kSuffix] = "a\0b"s;
  EXPECT_EQ(CheckEncodable(withZero).reason, "text 3 holds a byte 0");
  Profile tooLong;
  tooLong.texts[kRemoveText] = std::string(kMaxTextBytes + 1, 'r');
  EXPECT_EQ(CheckEncodable(tooLong).reason, "text 6 is longer than 32767 bytes");
  EXPECT_TRUE(CheckEncodable(EveryFieldSet()).ok());
}

TEST(ProfileCodec, EachFlagAndTextReachesItsRunOption) {
  using run::RunOptions;
  const std::pair<Flag, bool RunOptions::*> flags[kFlagCount] = {
      {kAcceptHidden, &RunOptions::acceptHidden},
      {kAcceptSystem, &RunOptions::acceptSystem},
      {kAcceptReadOnly, &RunOptions::acceptReadOnly},
      {kAcceptArchive, &RunOptions::acceptArchive},
      {kSetHidden, &RunOptions::setHidden},
      {kSetSystem, &RunOptions::setSystem},
      {kSetReadOnly, &RunOptions::setReadOnly},
      {kSetArchive, &RunOptions::setArchive},
      {kAcceptAny, &RunOptions::acceptAny},
      {kModifyAttributes, &RunOptions::modifyAttributes},
      {kModifyName, &RunOptions::modifyName},
      {kAddPrefix, &RunOptions::addPrefix},
      {kAddSuffix, &RunOptions::addSuffix},
      {kAddPostfix, &RunOptions::addPostfix},
      {kRemovePostfix, &RunOptions::removePostfix},
      {kCutFirst, &RunOptions::cutFirst},
      {kRemoveFromName, &RunOptions::removeFromName},
      {kCutLast, &RunOptions::cutLast},
  };
  for (const auto& [flag, field] : flags) {
    SCOPED_TRACE(flag);
    Profile p;
    p.flags[flag] = true;
    RunOptions options = ToRunOptions(p);
    for (const auto& [otherFlag, otherField] : flags) {
      EXPECT_EQ(options.*otherField, otherFlag == flag) << "field of flag " << otherFlag;
    }
  }

  Profile p;
  p.texts = {"pattern", "prefix", "suffix", "postfix", "first", "remove", "last"};
  RunOptions options = ToRunOptions(p, 2);
  EXPECT_EQ(options.pattern, "pattern");
  EXPECT_EQ(options.prefix, "prefix");
  EXPECT_EQ(options.suffix, "suffix");
  EXPECT_EQ(options.postfix, "postfix");
  EXPECT_EQ(options.cutFirstCount, "first");
  EXPECT_EQ(options.removeText, "remove");
  EXPECT_EQ(options.cutLastCount, "last");
  EXPECT_EQ(options.caseMode, 2);
  EXPECT_EQ(ToRunOptions(p).caseMode, -1);
}

class ProfileFile : public ::testing::Test {
 protected:
  TempTree folder;
};

TEST_F(ProfileFile, SavedProfileLoadsBackAndStartUpFileIs27Bytes) {
  std::string path = folder / "start.profile";
  ASSERT_TRUE(SaveProfileFile(path, Profile{}).ok());
  EXPECT_EQ(ReadFile(path), kStartUpBytes);

  ASSERT_TRUE(SaveProfileFile(path, EveryFieldSet()).ok());
  Profile read;
  ASSERT_TRUE(LoadProfileFile(path, read).ok());
  EXPECT_EQ(read, EveryFieldSet());
  EXPECT_EQ(folder.names(), std::set<std::string>{"start.profile"});
}

TEST_F(ProfileFile, LongTrailingJunkIsIgnored) {
  std::string path = folder.createFile(
      "junk.profile", EncodeProfile(EveryFieldSet()) + std::string(1 << 20, '\x7F'));
  Profile read;
  ASSERT_TRUE(LoadProfileFile(path, read).ok());
  EXPECT_EQ(read, EveryFieldSet());
}

TEST_F(ProfileFile, UnreadableFilesAreRefusedWithAReasonAndChangeNothing) {
  folder.createDir("a folder");
  folder.createFile("short.profile", std::string(17, '\0'));
  const std::pair<std::string, std::string> cases[] = {
      {"missing.profile", "no such file"},
      {"a folder", "is a folder"},
      {"short.profile", "not a profile: ends inside the flags"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Profile kept = EveryFieldSet();
    platform::Status status = LoadProfileFile(folder / name, kept);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
    EXPECT_EQ(kept, EveryFieldSet());
  }
}

}  // namespace
}  // namespace quindova::profile
