// A wait in milliseconds from the environment: decimal digits alone, anything else is no setting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/MillisecondSetting.h"

namespace kavlo::test {
namespace {

TEST(MillisecondSetting, DigitsAloneSetIt) {
  constexpr const char* Name = "KAVLO_TEST_WAIT";
  struct Case {
    const char* text;  // nullptr: not set
    std::optional<uint64_t> ms;
  };
  const Case cases[] = {
      {"0", 0},
      {"150", 150},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"18446744073709551616", std::nullopt},  // more than the count holds
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5ms", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.text != nullptr) {
      setenv(Name, c.text, 1);
    } else {
      unsetenv(Name);
    }
    EXPECT_EQ(MillisecondSetting(Name), c.ms) << (c.text != nullptr ? c.text : "(not set)");
  }
  unsetenv(Name);
}

}  // namespace
}  // namespace kavlo::test
