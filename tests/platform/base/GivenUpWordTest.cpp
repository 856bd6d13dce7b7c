// The address in Ctrl-C's word, as it is formatted in the signal handler.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/GivenUpWord.h"

namespace kavlo {
namespace {

TEST(GivenUpWord, AddressesInHexWithoutLeadingZeros) {
  struct Case {
    uint32_t address;
    const char* text;
  };
  for (Case c : {Case{0, "0x0"}, Case{0xF, "0xF"}, Case{0x10, "0x10"}, Case{0x1234, "0x1234"},
                 Case{0x2000, "0x2000"}, Case{0x1ABCD, "0x1ABCD"}, Case{0x1FFFF, "0x1FFFF"},
                 Case{0xFFFFFFFF, "0xFFFFFFFF"}}) {
    char out[12];
    size_t n = GivenUpHex(c.address, out);
    EXPECT_EQ(std::string(out, n), c.text);
  }
}

}  // namespace
}  // namespace kavlo
