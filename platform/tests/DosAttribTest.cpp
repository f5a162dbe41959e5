/*
 * Pins down which attribute blobs ParseDosAttrib turns into a word and which text FormatDosAttrib
 * writes. A table feeds the parser text and binary forms, well-formed and damaged, and a second
 * test checks the written text and reads one word back through the parser.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/DosAttrib.h"

namespace quindova::platform::linux_fs {
namespace {

struct BlobCase {
  std::string blob;
  // Empty when the parser must give no value, which differs from a word of 0.
  std::optional<std::uint32_t> word;
  const char* what;
};

// Takes ints so that bytes above 0x7F, such as 0x9A, can be listed without a narrowing error.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(DosAttribTest, ReadsLegacyTextAndSambaBinaryForms) {
  // Blobs with a NUL inside give their length or use Bytes, as a plain literal would end at the
  // first NUL. Where text and binary disagree, the binary word must win: the version 3 row says
  // 0x20 in text but expects 0x21. The text counts only when the version after it is unknown, as
  // in the last row.
  const BlobCase cases[] = {
      {"0x20", 0x20, "legacy text"},
      {std::string("0x22\0", 5), 0x22, "legacy text with its NUL"},
      {"0X2", 0x2, "upper-case X"},
      {"0x00000027", 0x27, "leading zeros"},
      // As Samba 4 stores it: empty text, version 5 twice, pad, valid flags, word, time.
      {Bytes({0,    0, 5, 0, 5,    0,    0,    0,    0x11, 0,    0,    0,
              0x22, 0, 0, 0, 0x9A, 0xD7, 0x27, 0x48, 0x4E, 0xC5, 0xD5, 0x01}),
       0x22, "version 5"},
      // Version 3 keeps the word also as text; the binary structure starts after padding.
      {std::string("0x20\0", 5) + Bytes({0, 3, 0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x21, 0, 0, 0}) +
           std::string(24, '\0'),
       0x21, "version 3"},
      {Bytes({0, 0, 4, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0}) + std::string(16, '\0'), 0x06,
       "version 4"},
      {std::string("0x1\0", 4) + Bytes({1, 0, 1, 0, 0x02, 0, 0, 0}) + std::string(32, '\0'), 0x02,
       "version 1, word first"},
      {std::string("0x4\0", 4) + Bytes({2, 0, 2, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}) +
           std::string(44, '\0'),
       0x04, "version 2, after its flags"},
      // Not readable: no value, so the defaults apply.
      {"", std::nullopt, "empty"},
      {"0x", std::nullopt, "no digits"},
      {"20", std::nullopt, "no 0x"},
      {"0x2g", std::nullopt, "not hex"},
      {"0x123456789", std::nullopt, "nine significant digits"},
      {Bytes({0, 0, 5, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0x22, 0, 0, 0}), std::nullopt,
       "the two versions differ"},
      {Bytes({0, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0}), std::nullopt, "cut short"},
      {Bytes({0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0x22, 0, 0, 0}), std::nullopt, "unknown version"},
      {std::string("0x2\0", 4) + Bytes({9, 0, 9, 0}), 0x2, "unknown version, text kept"},
  };
  for (const BlobCase& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the later ones.
    EXPECT_EQ(ParseDosAttrib(c.blob), c.word) << c.what;
  }
}

TEST(DosAttribTest, WritesLegacyTextWithoutNul) {
  // Zero still needs its digit, because the parser refuses a bare "0x".
  EXPECT_EQ(FormatDosAttrib(0), "0x0");
  EXPECT_EQ(FormatDosAttrib(0x27), "0x27");
  EXPECT_EQ(FormatDosAttrib(0x2A), "0x2a");
  EXPECT_EQ(ParseDosAttrib(FormatDosAttrib(0x23)), 0x23u);
}

}  // namespace
}  // namespace quindova::platform::linux_fs
