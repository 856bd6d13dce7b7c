#include "startup/LoadMap.h"

#include "loaders/HexText.h"
#include "platform/base/ByteCount.h"

namespace kavlo {

namespace {

struct Range {
  uint32_t start = 0, end = 0;  // end included
  int kind = 0;                 // 0 the first set, 1 the second
};

// Five digits: the emulator's addresses reach 1FFFF.
std::string Address5(uint32_t address) {
  return HexAddress(static_cast<int32_t>(address), '0');
}

std::string RangeCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " more range" : " more ranges");
}

// The map of two sets of addresses, apart in kind: their ranges with their verbs, and the
// picture, in which a column with any address of the first set is marked by how many it has, and
// one without by how many of the second.
std::vector<std::string> MapLines(const WrittenAddresses* sets[2], const std::string verbs[2]) {
  static constexpr char Full[2] = {MapFull, MapHeldFull}, Partly[2] = {MapPartly, MapHeldPartly};
  std::vector<Range> ranges;
  std::string picture;
  for (uint32_t column = 0; column < MapColumns; ++column) {
    uint32_t count[2] = {0, 0};
    for (uint32_t a = column * MapColumnBytes; a < (column + 1) * MapColumnBytes; ++a) {
      int kind = sets[0]->test(a) ? 0 : sets[1]->test(a) ? 1 : -1;
      if (kind < 0) continue;
      ++count[kind];
      if (ranges.empty() || ranges.back().end + 1 != a || ranges.back().kind != kind) {
        ranges.push_back({a, a, kind});
      }
      ranges.back().end = a;
    }
    int kind = count[0] > 0 ? 0 : 1;
    picture += count[kind] == MapColumnBytes ? Full[kind]
               : count[kind] > 0             ? Partly[kind]
                                             : MapUntouched;
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < ranges.size() && i < MapRangeLines; ++i) {
    const Range& r = ranges[i];
    lines.push_back(" " + verbs[r.kind] + " " + Address5(r.start) + "-" + Address5(r.end) + "  " +
                    ByteCount(r.end - r.start + 1));
  }
  for (int kind = 0; kind < 2; ++kind) {
    uint64_t rest = 0;
    size_t count = 0;
    for (size_t i = MapRangeLines; i < ranges.size(); ++i) {
      if (ranges[i].kind != kind) continue;
      ++count;
      rest += ranges[i].end - ranges[i].start + 1;
    }
    if (count > 0)
      lines.push_back(" " + verbs[kind] + " " + RangeCount(count) + ", " + ByteCount(rest));
  }
  if (ranges.empty()) lines.push_back(" " + verbs[0] + " nothing");
  lines.push_back(" 00000 " + picture + " " + Address5(LoadImage::Size - 1));
  return lines;
}

}  // namespace

std::vector<std::string> LoadMapLines(const WrittenAddresses& written, const std::string& verb) {
  static const WrittenAddresses None;
  const WrittenAddresses* sets[2] = {&written, &None};
  const std::string verbs[2] = {verb, verb};
  return MapLines(sets, verbs);
}

std::vector<std::string> UpdateMapLines(const WrittenAddresses& sent,
                                        const WrittenAddresses& held) {
  const WrittenAddresses* sets[2] = {&sent, &held};
  const std::string verbs[2] = {"Sent", "Held"};
  return MapLines(sets, verbs);
}

}  // namespace kavlo
