#include <gtest/gtest.h>

#include "ui/win32/Forms.h"

TEST(Win32Forms, Opens) {
  quindova::win32ui::Forms forms(::GetModuleHandleW(nullptr), {nullptr, nullptr, false});
  EXPECT_TRUE(::IsWindow(forms.Form1()));
}
