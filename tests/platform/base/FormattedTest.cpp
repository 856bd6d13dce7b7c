// printf formatting into a string: the whole text, however long, and nothing after it.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Formatted.h"

namespace kavlo::test {
namespace {

TEST(Formatted, MakesTheWholeTextAndNoMore) {
  EXPECT_EQ(Formatted("%s", ""), "");
  EXPECT_EQ(Formatted("%05X-%016llx", 0x1ABCDu, 0x2Full), "1ABCD-000000000000002f");
  std::string longText(500, 'x');
  EXPECT_EQ(Formatted("<%s>", longText.c_str()), "<" + longText + ">");
}

}  // namespace
}  // namespace kavlo::test
