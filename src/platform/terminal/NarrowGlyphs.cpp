#include "platform/terminal/NarrowGlyphs.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/terminal/Video.h"

namespace kavlo {

namespace {

struct LineDrawing {
  uint8_t character;  // code page 437
  char letter;        // VT100 line-drawing set
  char ascii;
};

// Where the charset has no byte for a character of these, it is drawn from the terminal's
// line-drawing set. Double lines have no letter of their own: they take the single line's.
constexpr LineDrawing LineDrawings[] = {
    {176, 'h', '#'}, {177, 'a', ':'}, {178, 'a', '#'}, {179, 'x', '|'},  {180, 'u', '+'},
    {181, 'u', '+'}, {182, 'u', '+'}, {183, 'k', '+'}, {184, 'k', '+'},  {185, 'u', '+'},
    {186, 'x', '|'}, {187, 'k', '+'}, {188, 'j', '+'}, {189, 'j', '+'},  {190, 'j', '+'},
    {191, 'k', '+'}, {192, 'm', '+'}, {193, 'v', '+'}, {194, 'w', '+'},  {195, 't', '+'},
    {196, 'q', '-'}, {197, 'n', '+'}, {198, 't', '+'}, {199, 't', '+'},  {200, 'm', '+'},
    {201, 'l', '+'}, {202, 'v', '+'}, {203, 'w', '+'}, {204, 't', '+'},  {205, 'q', '='},
    {206, 'n', '+'}, {207, 'v', '+'}, {208, 'v', '+'}, {209, 'w', '+'},  {210, 'w', '+'},
    {211, 'm', '+'}, {212, 'm', '+'}, {213, 'l', '+'}, {214, 'l', '+'},  {215, 'n', '+'},
    {216, 'n', '+'}, {217, 'j', '+'}, {218, 'l', '+'}, {219, '0', '#'},  {220, '0', '#'},
    {221, '0', '#'}, {222, '0', '#'}, {223, '0', '#'}, {254, '0', '#'},  {4, '`', '+'},
    {24, '-', '^'},  {25, '.', 'v'},  {26, '+', '>'},  {27, ',', '<'},   {30, '-', '^'},
    {31, '.', 'v'},  {16, '+', '>'},  {17, ',', '<'},  {248, 'f', '\''}, {241, 'g', '#'},
    {249, '~', 'o'}, {250, '~', 'o'}, {242, 'z', '>'}, {243, 'y', '<'},  {227, '{', '*'},
    {156, '}', 'f'},
};

NarrowGlyph Glyphs[256];
bool Utf8 = true;

}  // namespace

bool SetupLocaleGlyphs() {
  std::setlocale(LC_CTYPE, "");
  Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int c = 0; c < 256; ++c) Glyphs[c] = {0, '?'};
  for (const LineDrawing& line : LineDrawings) Glyphs[line.character] = {line.letter, line.ascii};
  // What the charset has a byte for is that byte, a line-drawing character too (a charset of code
  // page 437's own has them all).
  for (int c = 0; c < 256; ++c) {
    char32_t glyph = CodePage437(static_cast<uint8_t>(c));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (glyph < 0x80) {
      Glyphs[c] = {0, static_cast<char>(glyph)};
    } else if (std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) == 1) {
      Glyphs[c] = {0, bytes[0]};
    }
  }
  return Utf8;
}

bool LocaleIsUtf8() {
  return Utf8;
}

NarrowGlyph NarrowGlyphOf(uint8_t character) {
  return Glyphs[character];
}

}  // namespace kavlo
