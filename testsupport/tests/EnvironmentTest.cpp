// quindova_add_test(... ENV ...) sets every variable it is given, not only the first. CTest
// sets them; run by hand, the program needs them set the same way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "<unset>" : value;
}

TEST(TestEnvironment, EveryVariableIsSet) {
  EXPECT_EQ(Variable("QUINDOVA_TEST_FIRST"), "one");
  EXPECT_EQ(Variable("QUINDOVA_TEST_SECOND"), "two words");
}

}  // namespace
