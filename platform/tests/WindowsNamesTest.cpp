#include "platform/WindowsNames.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace quindova::platform {
namespace {

// Device names in any case, alone or before a dot, and the names that only look like them.
TEST(WindowsNames, DeviceNamesAloneOrBeforeADotInAnyCase) {
  const std::pair<std::string_view, bool> rows[] = {
      {"CON", true},   {"con", true},      {"Prn.txt", true},      {"aux.tar.gz", true},
      {"NuL", true},   {"nul .txt", true}, {"COM1", true},         {"com9.log", true},
      {"LPT1", true},  {"lPt9.x", true},   {"CONSOLE", false},     {"con_", false},
      {"COM0", false}, {"COM10", false},   {"LPT", false},         {"xnul.txt", false},
      {".con", false}, {"a.con", false},   {"com\xC2\xB9", false}, {"", false},
  };
  for (const auto& [name, device] : rows) {
    EXPECT_EQ(IsWindowsDeviceName(name), device) << name;
    if (device) {
      EXPECT_FALSE(IsValidWindowsName(name)) << name;
    }
  }
  EXPECT_TRUE(IsValidWindowsName("console.txt"));
}

}  // namespace
}  // namespace quindova::platform
