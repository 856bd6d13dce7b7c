// The record text of a saved range, where its kind of records changes with the range.
#include <gtest/gtest.h>

#include "loaders/ImageWriters.h"

namespace kavlo {
namespace {

// S1 records and S9 for a range that ends at FFFF at most; from one byte past it, S2 and S8.
TEST(ImageWriters, SRecordsTakeLongerAddressesForARangePastFFFF) {
  const uint8_t bytes[] = {0x11, 0x22};
  const std::string header = "S00800004B41564C4F7A\r\n";
  struct Case {
    uint32_t start;
    std::string records;
  };
  for (const Case& c : {Case{0xFFFE, "S105FFFE1122CA\r\nS9030000FC\r\n"},
                        Case{0xFFFF, "S20600FFFF1122C8\r\nS804000000FB\r\n"}}) {
    std::string out;
    WriteSRecordImage(out, c.start, bytes, sizeof bytes);
    EXPECT_EQ(out, header + c.records) << c.start;
  }
}

}  // namespace
}  // namespace kavlo
