#include "startup/LoadMap.h"

#include "loaders/HexText.h"

namespace kavlo {

namespace {

struct Range {
  uint32_t start = 0, end = 0;  // end included
};

std::string Address5(uint32_t address) {
  return HexByte(static_cast<uint8_t>(address >> 16)).substr(1) +
         HexWord(static_cast<uint16_t>(address));
}

// "1 byte", "2 bytes".
std::string Count(uint64_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> LoadMapLines(const WrittenAddresses& written) {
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
    lines.push_back(" Written " + Address5(r.start) + "-" + Address5(r.end) + "  " +
                    Count(r.end - r.start + 1, "byte"));
  }
  if (ranges.size() > MapRangeLines) {
    uint64_t rest = 0;
    for (size_t i = MapRangeLines; i < ranges.size(); ++i) {
      rest += ranges[i].end - ranges[i].start + 1;
    }
    lines.push_back(" Written " + Count(ranges.size() - MapRangeLines, "more range") + ", " +
                    Count(rest, "byte"));
  }
  if (ranges.empty()) lines.emplace_back(" Written nothing");
  lines.push_back(" 00000 " + picture + " " + Address5(LoadImage::Size - 1));
  return lines;
}

}  // namespace kavlo
