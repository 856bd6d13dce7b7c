#include "platform/terminal/TerminfoPadding.h"

#include <algorithm>

namespace kavlo {

namespace {

// The length of the delay that starts at text[at] ("$<", digits with at most one decimal
// point, then "*" or "/" marks, then ">"), or 0 where none does.
size_t DelayLength(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "$<") return 0;
  size_t end = at + 2;
  // Moves end past the characters of members there; gives how many.
  auto skip = [&](std::string_view members) {
    size_t from = end;
    end = std::min(text.find_first_not_of(members, end), text.size());
    return end - from;
  };
  size_t digits = skip("0123456789");
  if (skip(".") > 1) return 0;
  digits += skip("0123456789");
  skip("*/");
  if (digits == 0 || end >= text.size() || text[end] != '>') return 0;
  return end + 1 - at;
}

}  // namespace

std::string WithoutPadding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t delay = DelayLength(text, at);
    if (delay > 0) {
      at += delay;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace kavlo
