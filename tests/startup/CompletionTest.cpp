// The bash completion as bash runs it: the words typed so far in COMP_WORDS, the candidates read
// from COMPREPLY, in a folder whose names could be taken for options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "RunKavlo.h"

namespace kavlo::test {
namespace {

const std::filesystem::path Completion =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "completion/kavlo";

struct Case {
  std::vector<std::string> words;  // after "kavlo"; the last is the word being completed
  std::string candidates;          // COMPREPLY sorted, each in []
};

// Runs the completion for each case in one bash, from dir; a line of candidates per case.
std::vector<std::string> Complete(const std::filesystem::path& dir,
                                  const std::vector<Case>& cases) {
  std::string script = "source '" + Completion.string() + "' || exit 1\ncd '" + dir.string() +
                       "'\ncomplete -p kavlo\n";
  for (const Case& c : cases) {
    script += "COMP_WORDS=(kavlo";
    for (const std::string& word : c.words) script += " '" + word + "'";
    script += ")\nCOMP_CWORD=" + std::to_string(c.words.size()) + "\n_kavlo '" + KavloBinary() +
              "' \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n" +
              "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | LC_ALL=C sort | " +
              "while IFS= read -r w; do printf '[%s]' \"$w\"; done; echo\n";
  }
  std::ofstream(dir / "complete.sh") << script;
  FILE* bash = popen(("bash --norc '" + (dir / "complete.sh").string() + "'").c_str(), "r");
  std::vector<std::string> lines;
  char line[4096];
  while (fgets(line, sizeof line, bash) != nullptr) {
    lines.emplace_back(line);
    lines.back().pop_back();
  }
  EXPECT_EQ(pclose(bash), 0);
  return lines;
}

TEST(Completion, OffersTheBinarysOwnOptionsAndWholeFileNames) {
  char pattern[] = "/tmp/kavlo-completion-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  for (const char* name : {"-x", "my rom.bin", "main.ihx", "main.s19"}) std::ofstream(dir / name);
  std::filesystem::create_directory(dir / "roms");
  const std::string After =
      "[--base][--compare][--help][--ignore-checksums][--map][--ports][--quiet][--save]"
      "[--update][--version][--watch]"
      "[-1][-2][-3][-b][-e][-h][-o][-s][-v]";
  std::vector<Case> cases = {
      {{"-"}, "[--check][--help][--ports][--version][-?]"},  // the file "-x" is no candidate, "-?"
                                                             // no pattern
      {{"my"}, "[my rom.bin]"},
      {{"\"my r"}, "[my rom.bin]"},
      {{"my\\ r"}, "[my rom.bin]"},
      {{"main."}, "[main.ihx][main.s19]"},
      {{"r"}, "[roms]"},
      {{"main.ihx", "-"}, After},
      {{"main.ihx", "--w"}, "[--watch]"},
      {{"main.ihx", "-h", "--save", ""}, ""},  // START and END are addresses
      {{"main.ihx", "--save", "0", ""}, ""},
      {{"main.ihx", "--save", "0", "1FFFF", "-"}, After},
      {{"main.ihx", "ma"}, ""},  // after the file name only options
      // A command in the file's place: only the words it takes, next to it.
      {{"--check", ""}, "[-1][-2][-3]"},
      {{"--check", "-"}, "[-1][-2][-3]"},
      {{"--check", "-1", ""}, ""},
      {{"--ports", "-"}, ""},
      {{"--help", ""}, ""},
  };
  std::vector<std::string> lines = Complete(dir, cases);
  ASSERT_EQ(lines.size(), cases.size() + 1);
  // The candidates go in quoted as file names are: -? as -\?, a name with spaces as one word.
  EXPECT_EQ(lines[0], "complete -o filenames -F _kavlo kavlo");
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(lines[i + 1], cases[i].candidates) << cases[i].words.back();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kavlo::test
