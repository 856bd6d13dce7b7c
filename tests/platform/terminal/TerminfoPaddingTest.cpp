// The delays of terminfo strings left out, and "$<" that is no delay kept as text.
#include <gtest/gtest.h>

#include "platform/terminal/TerminfoPadding.h"

namespace kavlo::test {
namespace {

TEST(TerminfoPadding, DelaysGoAndAnythingElseStays) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c :
       {Case{"\x1b[5m$<2>", "\x1b[5m"}, Case{"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        Case{"$<50>\x1b[H$<1.5*/>x", "\x1b[Hx"}, Case{"$<.5>a$<3*>b$<10/>", "ab"},
        Case{"$<>", "$<>"}, Case{"$<*>", "$<*>"}, Case{"$<2", "$<2"}, Case{"$<2x>", "$<2x>"},
        Case{"$<1..5>", "$<1..5>"}, Case{"$$<2>", "$"}, Case{"", ""}}) {
    EXPECT_EQ(WithoutPadding(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kavlo::test
