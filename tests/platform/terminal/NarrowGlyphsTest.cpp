// Code page 437 in a charset that is not UTF-8: in C, and in latin-1 (made for the test with
// localedef; skipped where the locale sources are missing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/terminal/NarrowGlyphs.h"

namespace kavlo {
namespace {

struct Row {
  uint8_t character;
  char lineDrawing;
  char byte;
};

void Expect(const char* locale, std::initializer_list<Row> rows) {
  for (Row r : rows) {
    NarrowGlyph g = NarrowGlyphOf(r.character);
    EXPECT_EQ(g.lineDrawing, r.lineDrawing) << locale << " " << int{r.character};
    EXPECT_EQ(g.byte, r.byte) << locale << " " << int{r.character};
  }
}

struct NarrowGlyphs : ::testing::Test {
  void TearDown() override {
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LOCPATH");
    SetupLocaleGlyphs();
  }
};

TEST_F(NarrowGlyphs, InCEveryCharacterIsAsciiOrTheLineDrawingSet) {
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", "C", 1);
  EXPECT_FALSE(SetupLocaleGlyphs());
  EXPECT_FALSE(LocaleIsUtf8());
  Expect("C",
         {{'A', 0, 'A'},    {' ', 0, ' '},    {0, 0, ' '},       {0x7F, 0, '?'},   {0x82, 0, '?'},
          {0x01, 0, '?'},   {0xC9, 'l', '+'}, {0xCD, 'q', '='},  {0xBA, 'x', '|'}, {0xBC, 'j', '+'},
          {0xC4, 'q', '-'}, {0xB3, 'x', '|'}, {0xDA, 'l', '+'},  {0xD9, 'j', '+'}, {0xC5, 'n', '+'},
          {0xDF, '0', '#'}, {0xB0, 'h', '#'}, {0xB1, 'a', ':'},  {0x18, '-', '^'}, {0x19, '.', 'v'},
          {0x1A, '+', '>'}, {0x1B, ',', '<'}, {0xF8, 'f', '\''}, {0x9C, '}', 'f'}, {0xFE, '0', '#'},
          {0x04, '`', '+'}});
}

TEST_F(NarrowGlyphs, InLatin1ItsOwnBytesComeFirst) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavlo-locale-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string make = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() +
                     "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no locale sources here to make a latin-1 locale from";
  }
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LOCPATH", dir.c_str(), 1);
  setenv("LANG", "en_US.ISO-8859-1", 1);
  EXPECT_FALSE(SetupLocaleGlyphs());
  std::filesystem::remove_all(dir);
  Expect("latin-1", {{'A', 0, 'A'},
                     {0x82, 0, '\xE9'},  // e acute
                     {0x81, 0, '\xFC'},  // u diaeresis
                     {0xF8, 0, '\xB0'},  // the degree sign: latin-1 has it
                     {0x9C, 0, '\xA3'},  // the pound sign
                     {0xC9, 'l', '+'},   // no frames in latin-1
                     {0xDF, '0', '#'},
                     {0x7F, 0, '?'}});
}

TEST_F(NarrowGlyphs, InUtf8ThereIsNothingToNarrow) {
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_TRUE(SetupLocaleGlyphs());
  EXPECT_TRUE(LocaleIsUtf8());
}

}  // namespace
}  // namespace kavlo
