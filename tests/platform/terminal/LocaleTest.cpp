// The real binary on a pseudo-terminal whose locale is not UTF-8 (C): frames and marks come from
// the terminal's line-drawing set, or as ASCII where it has none, and not one byte beyond ASCII
// reaches the terminal; a pipe gets ASCII; xterm's 8-bit Alt is Alt in either charset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

struct Locale : ::testing::Test {
  TestWorld files{0};
  std::vector<std::string> Env(const std::string& lang = "LANG=C") {
    return {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string(), lang};
  }
  // A terminal type like xterm without a line-drawing set, or with the capabilities cancelled.
  std::vector<std::string> WithoutLineDrawing(
      const std::string& cancelled = "acsc@, smacs@, rmacs@, enacs@") {
    std::filesystem::path source = files.dir / "plain.src";
    std::ofstream(source) << "kavlo-plain|xterm without line drawing,\n"
                             "\t" +
                                 cancelled + ", use=xterm-256color,\n";
    std::filesystem::path database = files.dir / "terminfo";
    std::string compile = "tic -x -o '" + database.string() + "' '" + source.string() + "'";
    EXPECT_EQ(std::system(compile.c_str()), 0);
    std::vector<std::string> env = Env();
    env.push_back("TERMINFO=" + database.string());
    env.push_back("TERM=kavlo-plain");
    return env;
  }
};

bool AllAscii(const std::string& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::u32string Cells(const PtySession& session, int row, int from, int to) {
  std::u32string text;
  for (int x = from; x <= to; ++x) text += session.Cell(x, row).character;
  return text;
}

TEST_F(Locale, TheMenuProgramsFramesAreTheTerminalsLineDrawingOrAscii) {
  struct Case {
    bool lineDrawing;
    std::u32string frameTop, fillTop, mark;
  };
  for (const Case& c : {Case{true, U"┌──", U"┌─", U"#"}, Case{false, U"+--", U"+-", U"#"}}) {
    PtySession session({}, c.lineDrawing ? Env() : WithoutLineDrawing());
    session.SetUtf8(false);
    ASSERT_TRUE(session.WaitForText(3, "Help")) << c.lineDrawing;
    ASSERT_TRUE(session.WaitFor([&] { return Cells(session, 4, 1, 3) == c.frameTop; }))
        << c.lineDrawing << session.Row(4);
    session.Send("\r");  // Help: the first page holds the type diagrams and their marks
    ASSERT_TRUE(session.WaitForTextOnAnyRow("2764")) << c.lineDrawing;
    EXPECT_TRUE(session.WaitFor([&] {
      for (int row = 1; row <= 25; ++row) {
        if (Cells(session, row, 1, 80).find(c.mark) != std::u32string::npos) return true;
      }
      return false;
    })) << c.lineDrawing;
    session.Send("\x1b");
    ASSERT_TRUE(session.WaitForText(3, "Help"));
    session.Send("\x1b[C\r");  // File
    ASSERT_TRUE(session.WaitForText(24, " : Load file"));
    session.Send("\x1b[B\x1b[B\r");  // Fill
    ASSERT_TRUE(session.WaitForTextOnAnyRow("FILL")) << c.lineDrawing;
    EXPECT_TRUE(session.WaitFor([&] { return Cells(session, 9, 33, 34) == c.fillTop; }))
        << c.lineDrawing << session.Row(9);
    session.Send("\x1b\x1b\x1b[D\x1b[D\r");  // out of Fill and File; Quit
    EXPECT_EQ(session.WaitForExit(), 0) << c.lineDrawing;
    EXPECT_TRUE(AllAscii(session.Received())) << c.lineDrawing;
  }
}

TEST_F(Locale, TheBannerIsTheTerminalsLineDrawingOrAsciiAndAsciiOnAPipe) {
  std::string image = files.WriteFile("image.bin", std::string("abc"));
  // A set that could be entered but not left is no set.
  for (const char* cancelled : {"", "acsc@, smacs@, rmacs@, enacs@", "rmacs@"}) {
    bool lineDrawing = *cancelled == '\0';
    PtySession session({image}, lineDrawing ? Env() : WithoutLineDrawing(cancelled));
    session.SetUtf8(false);
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_TRUE(AllAscii(session.Received())) << cancelled;
    std::u32string line = lineDrawing ? U"─" : U"=";
    std::u32string top = (lineDrawing ? U"┌" : U"+"), rule;
    for (int i = 0; i < 42; ++i) rule += line;
    EXPECT_EQ(Cells(session, 2, 1, 44), top + rule + (lineDrawing ? U"┐" : U"+")) << lineDrawing;
    EXPECT_EQ(Cells(session, 3, 1, 1), lineDrawing ? U"│" : U"|") << lineDrawing;
    EXPECT_EQ(Cells(session, 7, 44, 44), lineDrawing ? U"┘" : U"+") << lineDrawing;
    EXPECT_EQ(session.Row(9).find(" Loading...  Complete"), 0u) << lineDrawing;
  }
  Outcome o = RunKavlo({image}, Env());
  EXPECT_EQ(o.code, 0);
  std::string rule(42, '=');
  EXPECT_EQ(o.out, "\n+" + rule +
                       "+\n| KAVLOPP                     Version 2.1  |\n"
                       "| Loads, shows and edits EPROM emulator RAM|\n|" +
                       std::string(42, ' ') + "|\n| Printer Port                             |\n+" +
                       rule + "+\n\n Loading...  Complete\n\n");
}

// In latin-1 too (made for the test with localedef; skipped where the locale sources are
// missing), which has no frames of its own, they are the line-drawing set's.
TEST_F(Locale, InLatin1TheFramesAreTheLineDrawingSets) {
  std::filesystem::path locales = files.dir / "locales";
  std::filesystem::create_directories(locales);
  std::string make = "localedef -i en_US -f ISO-8859-1 '" +
                     (locales / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no locale sources to make latin-1 from";
  PtySession session({}, {Env()[0], "LANG=en_US.ISO-8859-1", "LOCPATH=" + locales.string()});
  session.SetUtf8(false);
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  // The frame's rows (libvterm reading single bytes leaves out the last column's character).
  EXPECT_TRUE(session.WaitFor([&] { return Cells(session, 24, 1, 3) == U"└──"; }))
      << session.Row(24);
  EXPECT_EQ(session.Cell(1, 4).character, U'┌');
  session.Send("\x1b[D\r");  // Quit
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(AllAscii(session.Received()));
}

// In the editor Alt-A asks for an address: sent as xterm's 8-bit Alt, in UTF-8 and in C.
TEST_F(Locale, EightBitAltIsAltInEitherCharset) {
  struct Case {
    const char* lang;
    const char* altA;
  };
  for (Case c : {Case{"LANG=C.UTF-8", "\xc3\xa1"}, Case{"LANG=C", "\xe1"}}) {
    PtySession session({}, Env(c.lang));
    ASSERT_TRUE(session.WaitForText(3, "Help")) << c.lang;
    session.Send("\x1b[C\x1b[C\r");  // Edit
    ASSERT_TRUE(session.WaitForTextOnAnyRow("Alt-A : Go to address")) << c.lang;
    session.Send(c.altA);
    EXPECT_TRUE(session.WaitForTextOnAnyRow("ADDRESS : ")) << c.lang;
  }
}

}  // namespace
}  // namespace kavlo::test
