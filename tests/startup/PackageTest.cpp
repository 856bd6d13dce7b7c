// The Debian package as cpack makes it from this build, and an install without root, as the
// README tells them: what they hold and where man finds the manual page.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunKavlo.h"

namespace kavlo::test {
namespace {

// The build folder: the one kavlo was built in.
const std::filesystem::path Build = std::filesystem::path(KavloBinary()).parent_path();

// What a shell command writes on stdout, and its exit status.
std::pair<std::string, int> Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char block[4096];
  size_t n = 0;
  while ((n = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
  int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool Have(const std::string& program) {
  return Shell("command -v " + program + " >/dev/null").second == 0;
}

struct Package : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    char pattern[] = "/tmp/kavlo-package-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The package cpack makes of this build, in dir, into deb; it stays empty where there are no
  // Debian tools here (the test is skipped) or the package could not be made (it has failed).
  void MakePackage(std::string& deb) {
    if (!std::filesystem::exists(Build / "CPackConfig.cmake") || !Have("cpack") ||
        !Have("dpkg-deb") || !Have("dpkg-shlibdeps"))
      GTEST_SKIP() << "no cpack configuration or Debian tools here";
    std::string config = (Build / "CPackConfig.cmake").string();
    ASSERT_EQ(
        Shell("cpack -G DEB --config '" + config + "' -B '" + dir.string() + "' >/dev/null 2>&1")
            .second,
        0);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty());
  }
};

TEST_F(Package, HoldsTheCopyrightFileAndARealMaintainer) {
  std::string deb;
  MakePackage(deb);
  if (deb.empty()) return;
  auto [maintainer, status] = Shell("dpkg-deb -f '" + deb + "' Maintainer");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(maintainer, "KAVLO developers <maintainers@kavlo.org>\n");
  auto [files, listed] = Shell("dpkg-deb -c '" + deb + "' | awk '{print $6}' | sort");
  EXPECT_EQ(files,
            "./usr/\n./usr/bin/\n./usr/bin/kavlo\n./usr/share/\n./usr/share/bash-completion/\n"
            "./usr/share/bash-completion/completions/\n"
            "./usr/share/bash-completion/completions/kavlo\n./usr/share/doc/\n"
            "./usr/share/doc/kavlo/\n./usr/share/doc/kavlo/copyright\n./usr/share/man/\n"
            "./usr/share/man/man1/\n./usr/share/man/man1/kavlo.1.gz\n");
  auto [copyright, read] =
      Shell("dpkg-deb --fsys-tarfile '" + deb + "' | tar -xOf - ./usr/share/doc/kavlo/copyright");
  EXPECT_EQ(read, 0);
  // The machine-readable form: its header paragraph first, then a Files paragraph with its
  // copyright and licence, and the licence's own paragraph.
  EXPECT_EQ(
      copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                      "Upstream-Name: kavlo\n",
                      0),
      0u)
      << copyright;
  EXPECT_NE(copyright.find("\n\nFiles: *\nCopyright: 2026-2027 KAVLO developers\nLicense: "),
            std::string::npos);
  EXPECT_NE(copyright.find("\n\nLicense: all-rights-reserved\n "), std::string::npos);
}

// The libraries of the printer port, the FTDI cable and the GPIO lines come with the package.
TEST_F(Package, DependsOnTheLibraryOfEveryKindOfPort) {
  std::string deb;
  MakePackage(deb);
  if (deb.empty()) return;
  auto [depends, status] = Shell("dpkg-deb -f '" + deb + "' Depends");
  EXPECT_EQ(status, 0);
  for (const char* package : {"libieee1284-3 ", "libftdi1-2 ", "libgpiod2 "}) {
    EXPECT_NE((", " + depends).find(", " + std::string(package)), std::string::npos)
        << package << depends;
  }
}

// What the build's install script sets with the first line matching pattern (a sed pattern with
// one group): the path of the record folder's script, the record folder; empty when none.
std::string FromInstallScript(const std::string& pattern) {
  auto [text, status] = Shell("sed -n 's/" + pattern + "/\\1/p' '" +
                              (Build / "cmake_install.cmake").string() + "' | head -n 1");
  if (status != 0 || text.empty()) return "";
  text.pop_back();  // its newline
  return text;
}

// A command's prefix that runs it as a user who is not root where the test runs as root: nobody,
// who may still read every file (not write), so that the build is in reach wherever it is.
std::string AsAUser() {
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                          "--inh-caps=+dac_read_search --ambient-caps=+dac_read_search -- "
                        : "";
}

// Whether that user may read path by the checks an install makes (access(2), which leaves the
// capability out): not where the build sits in a folder only root may enter.
bool InReachOfAUser(const std::filesystem::path& path) {
  return Shell(AsAUser() + "test -r '" + path.string() + "'").second == 0;
}

bool IsGroupLpMode2775(const std::filesystem::path& folder) {
  struct stat info {};
  const group* lp = getgrnam("lp");
  return stat(folder.c_str(), &info) == 0 && lp != nullptr && info.st_gid == lp->gr_gid &&
         (info.st_mode & 07777) == 02775;
}

// As the README tells it, by a user who is not root, with a home of that user's own: the
// machine's record folder is neither made nor changed, which the install says, and goes on.
TEST_F(Package, InstalledWithoutRootManFindsItsPageBesideTheBinary) {
  std::string folder = FromInstallScript("^ *set(RECORD_FOLDER \"\\(.*\\)\")$");
  if (folder.empty() || !Have("man")) GTEST_SKIP() << "no install script or no man here";
  if (Shell(AsAUser() + "true").second != 0) GTEST_SKIP() << "no other user to install as";
  if (!InReachOfAUser(Build / "cmake_install.cmake")) {
    GTEST_SKIP() << "the build is in a folder only root may enter: no other user can install it";
  }
  std::filesystem::path home = dir / "home", prefix = home / ".local";
  std::filesystem::create_directory(home);
  // The install writes its list of what it put where in the build folder: a user's own build.
  std::filesystem::path manifest = Build / "install_manifest.txt";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    std::ofstream{manifest, std::ios::app};
    ASSERT_EQ(chown(manifest.c_str(), 65534, 65534), 0);
  }
  bool had = std::filesystem::exists(folder), right = IsGroupLpMode2775(folder);
  auto [said, status] =
      Shell(AsAUser() + "env HOME='" + home.string() + "' cmake --install '" + Build.string() +
            "' --prefix '" + prefix.string() + "' 2>&1 >/dev/null");
  if (geteuid() == 0) {
    EXPECT_EQ(chown(manifest.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(std::filesystem::exists(folder), had);
  if (!had) {
    EXPECT_NE(said.find(folder + " cannot be made: each user's kavlo"), std::string::npos) << said;
  }
  if (right) {
    EXPECT_EQ(said, "");
  }
  for (const char* file : {"bin/kavlo", "share/man/man1/kavlo.1.gz",
                           "share/bash-completion/completions/kavlo", "share/doc/kavlo/copyright"})
    EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file;
  // man takes the pages of each folder of PATH from the share/man beside it; no MANPATH needed.
  auto [page, found] = Shell("env -u MANPATH HOME='" + home.string() + "' PATH='" +
                             (prefix / "bin").string() + ":/usr/bin:/bin' man -w kavlo");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(page, (prefix / "share/man/man1/kavlo.1.gz").string() + "\n");
}

// The install's last step makes the machine's folder of records; a user who is not root may not
// make it, nor set its group and mode: the install says so and still succeeds. A folder already
// made as it should be is left alone, without a word.
TEST_F(Package, TheRecordFolderStepWarnsWhereItCannotAndGoesOn) {
  std::string script = FromInstallScript("^ *include(\"\\(.*RecordFolder.cmake\\)\")$");
  if (script.empty()) GTEST_SKIP() << "no install script here";
  if (Shell(AsAUser() + "true").second != 0) GTEST_SKIP() << "no other user to install as";
  const group* lp = getgrnam("lp");
  if (geteuid() == 0 && lp == nullptr) GTEST_SKIP() << "no group lp";
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::path shut = dir / "shut", made = dir / "made", other = dir / "other";
  for (const auto& folder : {shut, made, other}) std::filesystem::create_directory(folder);
  std::filesystem::permissions(shut, std::filesystem::perms(0555));
  // The script runs from a copy in the test's folder, which the user reaches wherever the
  // sources are.
  std::filesystem::path copy = dir / "RecordFolder.cmake";
  std::filesystem::copy_file(script, copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0644));
  script = copy.string();
  if (geteuid() == 0) {
    ASSERT_EQ(chown(made.c_str(), 0, lp->gr_gid), 0);
    std::filesystem::permissions(made, std::filesystem::perms(02775));
  }
  struct Case {
    std::filesystem::path folder;
    std::string warning;  // empty: none
  };
  std::vector<Case> cases = {{shut / "records", "records cannot be made: each user's kavlo"}};
  // Folders of root's: one as the install makes it, one not.
  if (geteuid() == 0) {
    cases.push_back({made, ""});
    cases.push_back({other, "other is not group lp, mode 2775: each user"});
  }
  for (const Case& c : cases) {
    auto [said, status] = Shell(AsAUser() + "cmake -DRECORD_FOLDER='" + c.folder.string() +
                                "' -P '" + script + "' 2>&1");
    EXPECT_EQ(status, 0) << c.folder << said;
    if (c.warning.empty()) {
      EXPECT_EQ(said, "") << c.folder;
      EXPECT_TRUE(IsGroupLpMode2775(c.folder));
    } else {
      EXPECT_NE(said.find(c.warning), std::string::npos) << c.folder << said;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(shut / "records"));
}

}  // namespace
}  // namespace kavlo::test
