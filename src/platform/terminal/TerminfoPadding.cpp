#include "platform/terminal/TerminfoPadding.h"

namespace kavlo {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the delay that starts at text[at] ("$<", digits with at most one decimal
// point, then "*" or "/" marks, then ">"), or 0 where none does.
size_t DelayLength(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "$<") return 0;
  size_t end = at + 2;
  auto skip = [&](auto belongs) {
    size_t from = end;
    while (end < text.size() && belongs(text[end])) ++end;
    return end - from;
  };
  size_t digits = skip(IsDigit);
  if (skip([](char c) { return c == '.'; }) > 1) return 0;
  digits += skip(IsDigit);
  skip([](char c) { return c == '*' || c == '/'; });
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
