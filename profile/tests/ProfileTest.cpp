/*
 * Checks profile bytes in memory first, then the mapping to run options, then saving and loading
 * through files in a test folder. Bytes builds the expected files without calling EncodeProfile,
 * so a mistake shared by encoder and decoder cannot hide in a round trip. EveryFieldSet gives a
 * profile unlike the default one; the refusal tests load into it, so that even a partly written
 * result shows. Reasons are compared word for word, so rewording a message means changing it here
 * too.
 */
#include "profile/Profile.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  // Raw bytes 0 and 1 pass through unchanged, so both spellings work. A flag byte of 49, the
  // character '1', cannot be made this way, because it turns into 1.
  for (char& c : flags) c = c == '1' ? '\1' : (c == '0' ? '\0' : c);
  // Adding the char '\0' appends a real zero byte; adding the literal "\0" would append nothing.
  for (const auto& text : texts) flags += text + '\0';
  return flags;
}

// 18 flags, five empty texts of one byte each and two counts of two bytes each make 27.
const std::string kStartUpBytes = Bytes(std::string(18, '0'), {"", "", "", "", "0", "", "0"});

// The leading zero of "031" shows whether counts are kept as text: read as a number and written
// back, it would come out as "31".
Profile EveryFieldSet() {
  Profile p;
  p.flags.fill(true);
  p.flags[kAcceptSystem] = false;  // a mix, so that a shifted flag shows
  p.flags[kRemovePostfix] = false;
  p.texts = {"/home/anna/Fotos/Überblick/*.jpg", "pré_", "_süß", ".日本", "12", "IMG", "031"};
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
  // The zeros at positions 1 and 14 of the flag string are kAcceptSystem and kRemovePostfix.
  // Spelling the positions out pins the order of the Flag enum, which a round trip alone would not
  // notice changing.
  EXPECT_EQ(bytes, Bytes("101111111111110111", {"/home/anna/Fotos/Überblick/*.jpg", "pré_", "_süß",
                                                ".日本", "12", "IMG", "031"}));
  Profile read;
  ASSERT_TRUE(DecodeProfile(bytes, read).ok());
  EXPECT_EQ(read, original);
}

// The first and last flags are set by enum value as raw bytes, so an offset of one at either end
// of the block shows.
TEST(ProfileCodec, FlagBytesZeroAndOneAreTheTicks) {
  std::string flags(18, '\0');
  flags[kAcceptHidden] = '\1';
  flags[kCutLast] = '\1';
  Profile read;
  ASSERT_TRUE(DecodeProfile(Bytes(flags, {"", "", "", "", "0", "", "0"}), read).ok());
  EXPECT_TRUE(read.flags[kAcceptHidden]);
  EXPECT_TRUE(read.flags[kCutLast]);
  EXPECT_FALSE(read.flags[kAcceptSystem]);
  EXPECT_EQ(EncodeProfile(read), Bytes(flags, {"", "", "", "", "0", "", "0"}));
}

// Every profile the windows can save loads back byte for byte: any tick of each box, any
// text in the free fields, and the counts the spinners write (decimal digits, a leading zero
// kept).
TEST(ProfileCodec, WhatTheWindowsSaveLoadsBackByteForByte) {
  // Each text here is valid UTF-8, since anything else would be converted on reading and come back
  // as different bytes. The second set has control characters and a three-byte character; the
  // third has a text of the greatest length and a count of 2 to the power 32, which would not
  // survive a 32-bit number.
  const std::vector<std::vector<std::string>> textSets = {
      {"", "", "", "", "0", "", "0"},
      {"/data/*.jpg", " a b ", "\x01\x7F", "\xE6\x97\xA5", "256", "IMG_", "007"},
      {std::string(kMaxTextBytes, 'p'), "", "", "", "4294967296", "", "12"},
  };
  // Passes 0 to 17 tick one box each and pass 18 ticks them all, which with three text sets gives
  // 57 files.
  for (std::size_t tick = 0; tick <= kFlagCount; ++tick) {
    std::string flags(18, '0');
    if (tick < kFlagCount) flags[tick] = '1';
    if (tick == kFlagCount) flags = std::string(18, '1');
    for (const auto& texts : textSets) {
      const std::string bytes = Bytes(flags, texts);
      Profile read;
      ASSERT_TRUE(DecodeProfile(bytes, read).ok()) << tick;
      EXPECT_EQ(EncodeProfile(read), bytes) << tick;
    }
  }
}

// The s suffix keeps the zero byte inside the junk, so "junk" looks like an eighth text with its
// ending and must still be ignored.
TEST(ProfileCodec, BytesAfterTheSeventhTextAreIgnored) {
  Profile read;
  ASSERT_TRUE(DecodeProfile(kStartUpBytes + "junk\0more"s, read).ok());
  EXPECT_EQ(read, Profile{});
}

// Files that are no profile: each is refused with its reason, and the profile read into
// stays as it was.
TEST(ProfileCodec, FilesThatAreNoProfileAreRefusedWithAReasonAndChangeNothing) {
  const std::string flags(18, '\0');
  const std::string longText(kMaxTextBytes + 1, 'a');
  // Patches the byte after the flags are built and gives Bytes an empty flag string, so that a
  // value such as '1' is stored as 49 and not translated. Positions count from 0 here but from 1
  // in the reasons: kCutLast is 17 and is reported as flag byte 18.
  auto withFlag = [&](std::size_t at, char byte) {
    std::string bytes = flags;
    bytes[at] = byte;
    return bytes + Bytes("", {"", "", "", "", "0", "", "0"});
  };
  auto withCounts = [&](const std::string& first, const std::string& last) {
    return Bytes(std::string(18, '0'), {"/d/*.*", "", "", "", first, "", last});
  };
  // 4000 bytes of junk, as a user may pick by mistake: refused at its first flag byte above 1.
  std::string random(4000, '\0');
  // A fixed seed gives the same junk on every run. The unsigned arithmetic wraps at 32 bits, and
  // the top byte is taken because the low bits of such a generator repeat quickly. The first state
  // is 87628868, whose top byte is 5.
  std::uint32_t state = 12345;
  for (char& byte : random) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  // Finds the byte the decoder should stop at, here the first one, giving "flag byte 1 is 5, not 0
  // or 1". The assertion makes sure it lies within the flags, as later bytes would be refused for
  // another reason.
  std::size_t badFlag = 0;
  while (static_cast<unsigned char>(random[badFlag]) <= 1) ++badFlag;
  ASSERT_LT(badFlag, kFlagCount);
  const std::string randomReason = "flag byte " + std::to_string(badFlag + 1) + " is " +
                                   std::to_string(static_cast<unsigned char>(random[badFlag])) +
                                   ", not 0 or 1";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Reasons stand without the "not a profile: " prefix. Some literals are split so that \0
  // followed by a digit is not read as one octal escape: "\012" would be a line feed. The too long
  // and unterminated case fixes which reason wins when both apply.
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"17 bytes", std::string(17, '\1'), "17 bytes, shorter than the smallest profile (25 bytes)"},
      {"flags only", flags, "18 bytes, shorter than the smallest profile (25 bytes)"},
      {"24 bytes: one text short", flags + std::string(6, '\0'),
       "24 bytes, shorter than the smallest profile (25 bytes)"},
      {"flag byte 2", withFlag(kAcceptHidden, '\2'), "flag byte 1 is 2, not 0 or 1"},
      {"flag byte 255", withFlag(kCutLast, '\xFF'), "flag byte 18 is 255, not 0 or 1"},
      {"flag byte '1'", withFlag(kModifyName, '1'), "flag byte 11 is 49, not 0 or 1"},
      {"4000 random bytes", random, randomReason},
      {"first text unended", flags + "/data/*.jpg and no end at all",
       "text 1 runs past the end of the file"},
      {"seventh text unterminated",
       flags + "a\0b\0c\0d\0"
               "0\0e\0"
               "12"s,
       "text 7 runs past the end of the file"},
      {"third text too long",
       flags + "a\0b\0"s + longText +
           "\0\0"
           "0\0\0"
           "0\0"s,
       "text 3 is longer than 32767 bytes"},
      {"too long and unterminated", flags + longText, "text 1 is longer than 32767 bytes"},
      {"cut-first count with a letter", withCounts("12a", "0"),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {"cut-first count negative", withCounts("-2", "0"),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {"cut-first count in hexadecimal", withCounts("0x1F", "0"),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {"cut-first count with a space", withCounts(" 3", "0"),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {"cut-first count empty", withCounts("", "0"), "the cut-first count (text 5) is empty"},
      {"cut-last count binary", withCounts("0", "\x04\xFD"),
       "the cut-last count (text 7) holds a character that is not a digit"},
      {"cut-last count empty", withCounts("0", ""), "the cut-last count (text 7) is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile kept = EveryFieldSet();
    platform::Status status = DecodeProfile(c.bytes, kept);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code, kNotAProfile);
    EXPECT_EQ(status.reason, "not a profile: " + c.reason);
    EXPECT_EQ(WhyNotAProfile(status), c.reason);
    EXPECT_EQ(kept, EveryFieldSet());
  }
}

// The accepting side of the limit; one byte more is refused in the test above.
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
  // The choice is made for the whole text: one bad sequence turns every byte into a Windows-1252
  // character. The "Straße" literal is split because \x9F would otherwise take the following e as
  // a hex digit.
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

// Each profile breaks one rule and keeps the other fields at their defaults, so the reason can
// name only that text.
TEST(ProfileCodec, UnwritableTextsAreRefused) {
  Profile withZero;
  withZero.texts[kSuffix] = "a\0b"s;
  EXPECT_EQ(CheckEncodable(withZero).reason, "text 3 holds a byte 0");
  Profile tooLong;
  tooLong.texts[kRemoveText] = std::string(kMaxTextBytes + 1, 'r');
  EXPECT_EQ(CheckEncodable(tooLong).reason, "text 6 is longer than 32767 bytes");
  Profile hexCount;
  hexCount.texts[kCutLastCount] = "0x1F";
  EXPECT_EQ(CheckEncodable(hexCount).reason,
            "the cut-last count (text 7) holds a character that is not a digit");
  EXPECT_TRUE(CheckEncodable(EveryFieldSet()).ok());
}

TEST(ProfileCodec, EachFlagAndTextReachesItsRunOption) {
  using run::RunOptions;
  // A new flag needs a row here: a missing one would leave a null member pointer for the loops
  // below to follow.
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
    // Comparing all 18 fields for each single flag catches swapped fields as well as one flag
    // reaching two of them.
    for (const auto& [otherFlag, otherField] : flags) {
      EXPECT_EQ(options.*otherField, otherFlag == flag) << "field of flag " << otherFlag;
    }
  }

  Profile p;
  // Seven different words show up any swap. "first" and "last" are no numbers, yet arrive
  // unchanged: ToRunOptions does not check counts.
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

// GoogleTest builds a new fixture, and so a new TempTree, for each test.
class ProfileFile : public ::testing::Test {
 protected:
  TempTree folder;
};

TEST_F(ProfileFile, SavedProfileLoadsBackAndStartUpFileIs27Bytes) {
  std::string path = folder / "start.profile";
  ASSERT_TRUE(SaveProfileFile(path, Profile{}).ok());
  EXPECT_EQ(ReadFile(path), kStartUpBytes);

  // Saves over the existing file, so replacing is covered as well as creating; the final names
  // check shows that no helper file stays beside it.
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

// "missing.profile" is deliberately never created. Only the short file gets as far as decoding, so
// only its reason carries the prefix that marks bytes as no profile.
TEST_F(ProfileFile, UnreadableFilesAreRefusedWithAReasonAndChangeNothing) {
  folder.createDir("a folder");
  folder.createFile("short.profile", std::string(17, '\0'));
  const std::pair<std::string, std::string> cases[] = {
      {"missing.profile", "no such file"},
      {"a folder", "is a folder"},
      {"short.profile", "not a profile: 17 bytes, shorter than the smallest profile (25 bytes)"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    Profile kept = EveryFieldSet();
    platform::Status status = LoadProfileFile(folder / name, kept);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, reason);
    // Only bytes that were read and refused are no profile; a file that could not be read
    // is another failure.
    EXPECT_EQ(WhyNotAProfile(status).has_value(), name == "short.profile");
    EXPECT_EQ(kept, EveryFieldSet());
  }
}

}  // namespace
}  // namespace quindova::profile
