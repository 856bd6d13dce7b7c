// What terminals send, as literal bytes, and the PC keys they must give.
#include <gtest/gtest.h>

#include "platform/KeyDecoder.h"
#include "platform/Keyboard.h"

namespace kavlo {
namespace {

int Decode(const std::string& bytes, bool more = false, size_t* used = nullptr) {
  size_t consumed = 0;
  int key = DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), more, consumed);
  if (used != nullptr) *used = consumed;
  return key;
}

TEST(KeyDecoder, SequencesOfEveryForm) {
  struct Case {
    const char* bytes;
    int key;
  };
  constexpr int X = ExtendedKey;
  for (Case c : {Case{"a", 'a'},
                 Case{"\r", 13},
                 Case{"\n", 13},
                 Case{"\x7f", 8},
                 Case{"\b", 8},
                 Case{"\x1b[A", X | 0x48},
                 Case{"\x1bOA", X | 0x48},
                 Case{"\x1b[B", X | 0x50},
                 Case{"\x1b[C", X | 0x4D},
                 Case{"\x1b[D", X | 0x4B},
                 Case{"\x1bOD", X | 0x4B},
                 Case{"\x1b[H", X | 0x47},
                 Case{"\x1bOH", X | 0x47},
                 Case{"\x1b[1~", X | 0x47},
                 Case{"\x1b[7~", X | 0x47},
                 Case{"\x1b[F", X | 0x4F},
                 Case{"\x1bOF", X | 0x4F},
                 Case{"\x1b[4~", X | 0x4F},
                 Case{"\x1b[8~", X | 0x4F},
                 Case{"\x1b[1;5H", X | 0x77},
                 Case{"\x1b[1;5F", X | 0x75},
                 Case{"\x1b[7^", X | 0x77},
                 Case{"\x1b[8^", X | 0x75},
                 Case{"\x1b[5~", X | 0x49},
                 Case{"\x1b[6~", X | 0x51},
                 Case{"\x1b[2~", X | 0x52},
                 Case{"\x1b[3~", X | 0x53},
                 Case{"\x1bOP", X | 0x3B},
                 Case{"\x1b[11~", X | 0x3B},
                 Case{"\x1b[[A", X | 0x3B},
                 Case{"\x1b[21~", X | 0x44},
                 Case{"\x1b[1;2A", X | 0x48},
                 Case{"\x1b"
                      "a",
                      X | 0x1E},
                 Case{"\x1b"
                      "A",
                      X | 0x1E},
                 Case{"\x1bq", X | 0x10},
                 Case{"\x1bz", X | 0x2C},
                 Case{"\x1b", 27}}) {
    EXPECT_EQ(Decode(c.bytes), c.key) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, UnfinishedSequencesWaitAndLoneEscIsEsc) {
  EXPECT_EQ(Decode("\x1b", true), NeedMoreBytes);
  EXPECT_EQ(Decode("\x1b[", true), NeedMoreBytes);
  EXPECT_EQ(Decode("\x1b[1;5", true), NeedMoreBytes);
  size_t used = 0;
  EXPECT_EQ(Decode("\x1b", false, &used), 27);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(Decode("\x1b[A\x1b[B", true, &used), ExtendedKey | 0x48);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(Decode("\x1b\x1b[A", false, &used), 27);  // Esc, then Up on its own
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(Decode("\x1b[99~", false, &used), NoKey);  // unknown: dropped whole
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(Decode("\x1b[200~", false, &used), NoKey);
}

}  // namespace
}  // namespace kavlo
