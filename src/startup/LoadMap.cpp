#include "startup/LoadMap.h"

#include "loaders/HexText.h"
#include "platform/base/ByteCount.h"

namespace kavlo {

namespace {

struct Range {
  uint32_t start = 0, end = 0;  // end included
};

// Five digits: the emulator's addresses reach 1FFFF.
std::string Address5(uint32_t address) {
  return HexAddress(static_cast<int32_t>(address), '0');
}

std::string RangeCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " more range" : " more ranges");
}

}  // namespace

std::vector<std::string> LoadMapLines(const WrittenAddresses& written, const std::string& verb) {
  std::vector<Range> ranges;
  std::string picture;
  for (uint32_t column = 0; column < MapColumns; ++column) {
    uint32_t count = 0;
    for (uint32_t a = column * MapColumnBytes; a < (column + 1) * MapColumnBytes; ++a) {
      if (!written.test(a)) continue;
      ++count;
      if (ranges.empty() || ranges.back().end + 1 != a) ranges.push_back({a, a});
      ranges.back().end = a;
    }
    picture += count == MapColumnBytes ? MapFull : count > 0 ? MapPartly : MapUntouched;
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < ranges.size() && i < MapRangeLines; ++i) {
    const Range& r = ranges[i];
    lines.push_back(" " + verb + " " + Address5(r.start) + "-" + Address5(r.end) + "  " +
                    ByteCount(r.end - r.start + 1));
  }
  if (ranges.size() > MapRangeLines) {
    uint64_t rest = 0;
    for (size_t i = MapRangeLines; i < ranges.size(); ++i) {
      rest += ranges[i].end - ranges[i].start + 1;
    }
    lines.push_back(" " + verb + " " + RangeCount(ranges.size() - MapRangeLines) + ", " +
                    ByteCount(rest));
  }
  if (ranges.empty()) lines.push_back(" " + verb + " nothing");
  lines.push_back(" 00000 " + picture + " " + Address5(LoadImage::Size - 1));
  return lines;
}

}  // namespace kavlo
