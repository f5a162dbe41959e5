/*
 * Checks what TransformName makes of a listed name, by tables that hold a name, the options
 * switched on and the name expected. Each small factory gives back a function that turns on one
 * option in a RunOptions. ExpectNames runs a row's functions over fresh options, calls
 * TransformName and compares, so no state passes from row to row. The tables cover the order of
 * the steps, the count texts, names without a usable dot, and characters of several bytes.
 */
#include "run/NameTransform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quindova::run {
namespace {

using Switch = std::function<void(RunOptions&)>;

// Only text at the very start of the name comes off, with case respected: from "IMG_0042.jpg",
// "IMG_" is removed, but "img_" and "0042" change nothing.
Switch RemoveText(std::string text) {
  // The lambda holds its own copy of the text, since it runs in ExpectNames, long after this
  // parameter is gone.
  return [text](RunOptions& o) {
    o.removeFromName = true;
    o.removeText = text;
  };
}
Switch Prefix(std::string text) {
  return [text](RunOptions& o) {
    o.addPrefix = true;
    o.prefix = text;
  };
}
Switch Suffix(std::string text) {
  return [text](RunOptions& o) {
    o.addSuffix = true;
    o.suffix = text;
  };
}
// The text is given without a dot because TransformName adds one: "bak" turns "report.txt" into
// "report.txt.bak", and an empty text still leaves "report.txt.".
Switch Postfix(std::string text) {
  return [text](RunOptions& o) {
    o.addPostfix = true;
    o.postfix = text;
  };
}
Switch RemovePostfix() {
  return [](RunOptions& o) { o.removePostfix = true; };
}
// The count stays a text, as RunOptions holds it, so that rows can also try signs, hex prefixes
// and texts that are no number.
Switch CutFirst(std::string count) {
  return [count](RunOptions& o) {
    o.cutFirst = true;
    o.cutFirstCount = count;
  };
}
Switch CutLast(std::string count) {
  return [count](RunOptions& o) {
    o.cutLast = true;
    o.cutLastCount = count;
  };
}
// 1 gives upper case, 2 lower case, and 3 an upper-case first character with the rest lower,
// extension included. Other values, such as 0, -1 and 4, leave the name as it is.
Switch Case(int mode) {
  return [mode](RunOptions& o) { o.caseMode = mode; };
}

struct NameCase {
  std::string name;
  // The order here has no effect on the result, since each switch only sets its own fields;
  // TransformName decides the order of the steps.
  std::vector<Switch> switches;
  std::string expected;
};

void ExpectNames(const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    RunOptions options;
    for (const Switch& s : c.switches) s(options);
    // EXPECT rather than ASSERT, so one failing row does not hide those after it; the listed name
    // in the message tells which row it was.
    EXPECT_EQ(TransformName(c.name, options), c.expected) << "listed name: " << c.name;
  }
}

// "tmp_report.txt" shows the order: "tmp_" goes before "final_" is put in front, or it would no
// longer stand at the start, and the case step comes later, so the prefix gets the capital F. Cuts
// spare one character of the base: CutFirst of 5 or 9 on "report.txt" gives "t.txt". CutLast of 3
// or 4 shortens the whole name, to "report." or "report", while 5 or more gives "r.txt".
TEST(TransformName, TransformationsInTheirOrder) {
  ExpectNames({
      {"report.txt", {Prefix("old_")}, "old_report.txt"},
      {"report.txt", {Prefix("")}, "report.txt"},
      {"report.txt", {Suffix("_v2")}, "report_v2.txt"},
      {"report.txt", {Suffix("_v2"), RemovePostfix()}, "report_v2"},
      {"report.txt", {RemovePostfix()}, "report"},
      {"archive.tar.gz", {RemovePostfix()}, "archive.tar"},
      {"archive.tar.gz", {Suffix("_1"), RemovePostfix()}, "archive.tar_1"},
      {".a.b", {Suffix("S")}, ".aS.b"},
      {"readme", {Prefix("x."), RemovePostfix()}, "x"},
      {"report.txt", {Postfix("bak")}, "report.txt.bak"},
      {"report.txt", {RemovePostfix(), Postfix("bak")}, "report.bak"},
      {"report.txt", {Postfix("")}, "report.txt."},
      {"report.txt", {CutFirst("3")}, "ort.txt"},
      {"report.txt", {CutFirst("5")}, "t.txt"},
      {"report.txt", {CutFirst("9")}, "t.txt"},
      {"report.txt", {CutLast("3")}, "report."},
      {"report.txt", {CutLast("4")}, "report"},
      {"report.txt", {CutLast("5")}, "r.txt"},
      {"report.txt", {CutLast("9")}, "r.txt"},
      {"a.txt", {CutFirst("3"), CutLast("3")}, "a.txt"},
      {"ab.txt", {CutFirst("1")}, "b.txt"},
      {"ab.txt", {CutLast("1")}, "a.txt"},
      {"abc.txt", {CutLast("1")}, "abc.tx"},
      {"abcdefgh.txt", {CutFirst("2"), CutLast("2")}, "cdefgh.t"},
      {"Report.TXT", {Case(1)}, "REPORT.TXT"},
      {"Report.TXT", {Case(2)}, "report.txt"},
      {"rEPORT.TXT", {Case(3)}, "Report.txt"},
      {"_abc.TXT", {Case(3)}, "_abc.txt"},
      {"Report.TXT", {Case(0)}, "Report.TXT"},
      {"Report.TXT", {Case(-1)}, "Report.TXT"},
      {"Report.TXT", {Case(4)}, "Report.TXT"},
      {"IMG_0042.jpg", {RemoveText("IMG_")}, "0042.jpg"},
      {"IMG_0042.jpg", {RemoveText("I")}, "MG_0042.jpg"},
      {"IMG_0042.jpg", {RemoveText("img_")}, "IMG_0042.jpg"},
      {"IMG_0042.jpg", {RemoveText("0042")}, "IMG_0042.jpg"},
      {"IMG_0042.jpg", {RemoveText("")}, "IMG_0042.jpg"},
      {"IMG_0042.jpg", {RemoveText("IMG_0042.jpg.")}, "IMG_0042.jpg"},
      {"tmp_report.txt",
       {RemoveText("tmp_"), Prefix("final_"), Suffix("_v2"), Case(3)},
       "Final_report_v2.txt"},
      {"report.txt", {Prefix(" a "), Postfix(" ")}, " a report.txt. "},
  });
}

// Leading spaces, a plus sign, leading zeros and the hex marks $, x and 0x are accepted; a
// trailing space is not. Zero, negative counts and 2147483648, one above the largest signed 32-bit
// value, cut nothing. A bad count disables only its own cut, as the last row shows.
TEST(TransformName, CountTextsThatCutOrLeaveAlone) {
  ExpectNames({
      {"report.txt", {CutFirst("0")}, "report.txt"},
      {"report.txt", {CutFirst("-2")}, "report.txt"},
      {"report.txt", {CutFirst("")}, "report.txt"},
      {"report.txt", {CutFirst("abc")}, "report.txt"},
      {"report.txt", {CutFirst("3 ")}, "report.txt"},
      {"report.txt", {CutFirst("0xFFFFFFFF")}, "report.txt"},
      {"report.txt", {CutFirst("2147483648")}, "report.txt"},
      {"report.txt", {CutFirst("  3")}, "ort.txt"},
      {"report.txt", {CutFirst("+3")}, "ort.txt"},
      {"report.txt", {CutFirst("$3")}, "ort.txt"},
      {"report.txt", {CutFirst("x3")}, "ort.txt"},
      {"report.txt", {CutFirst("0x3")}, "ort.txt"},
      {"report.txt", {CutFirst("003")}, "ort.txt"},
      {"report.txt", {CutLast("abc")}, "report.txt"},
      {"report.txt", {CutLast("0X4")}, "report"},
      {"report.txt", {CutFirst("3"), CutLast("x")}, "ort.txt"},
  });
}

// Names without a dot between their first and last characters have no base and extension:
// the suffix step leaves them alone and the other steps still act. With several dots, the
// suffix goes before the last one, so no text comes out twice.
TEST(TransformName, SuffixStepOnNamesWithoutOrWithManyDots) {
  // In "a.b." the final dot is the last character, so the split falls on the dot before it: the
  // base is "a", and "b." goes as the extension.
  ExpectNames({
      {"README", {Suffix("_1")}, "README"},
      {"README", {RemovePostfix()}, "README"},
      {"README", {Suffix("_1"), RemovePostfix(), Prefix("p_")}, "p_README"},
      {".profile", {Suffix("_1")}, ".profile"},
      {".profile", {RemovePostfix(), Postfix("bak")}, ".profile.bak"},
      {"name.", {Suffix("_1"), RemovePostfix()}, "name."},
      {"name.", {Suffix("_1"), Case(1)}, "NAME."},
      {".", {Suffix("_1"), RemovePostfix()}, "."},
      {"..", {Suffix("_1")}, ".."},
      {"a.b.", {RemovePostfix()}, "a"},
      {"archive.tar.gz", {Suffix("_1")}, "archive.tar_1.gz"},
      {"a..b", {Suffix("_1")}, "a._1.b"},
  });
}

// Cuts, positions and the first letter count characters, never bytes, so a multi-byte
// character is never split; a byte that is no valid UTF-8 counts as one character and keeps
// its value.
TEST(TransformName, CharactersAreCodePoints) {
  // "日本語" is three characters in nine bytes, so a cut of 9 exceeds the base and leaves its last
  // character.
  ExpectNames({
      {"résumé.txt", {CutFirst("2")}, "sumé.txt"},
      {"résumé.txt", {CutLast("3")}, "résumé."},
      {"été_photo.jpg", {CutLast("10")}, "é.jpg"},
      {"été_photo.jpg", {CutFirst("10")}, "o.jpg"},
      {"日本語ファイル.txt", {CutFirst("3")}, "ファイル.txt"},
      {"日本語.txt", {CutFirst("9")}, "語.txt"},
      {"ab.日本語", {CutLast("1")}, "a.日本語"},
      {"\xFF"
       "abcdef",
       {CutFirst("1")},
       "abcdef"},
      {"abcdef\xFF", {CutLast("1")}, "abcdef"},
      {"élan.txt", {Case(1)}, "ÉLAN.TXT"},
      {"ÉCOLE.TXT", {Case(2)}, "école.txt"},
      {"éCOLE.TXT", {Case(3)}, "École.txt"},
      {"straße", {Case(1)}, "STRAßE"},
      {"\xFF"
       "ab\xC3",
       {Case(1)},
       "\xFF"
       "AB\xC3"},
      {"été.txt", {RemoveText("\xC3")}, "été.txt"},
      {"été.txt", {RemoveText("é")}, "té.txt"},
      {"été.txt", {Suffix("ü")}, "étéü.txt"},
  });
}

}  // namespace
}  // namespace quindova::run
