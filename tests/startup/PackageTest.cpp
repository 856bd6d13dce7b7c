// The Debian package as cpack makes it from this build, and an install without root, as the
// README tells them: what they hold and where man finds the manual page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
};

TEST_F(Package, HoldsTheCopyrightFileAndARealMaintainer) {
  if (!std::filesystem::exists(Build / "CPackConfig.cmake") || !Have("cpack") ||
      !Have("dpkg-deb") || !Have("dpkg-shlibdeps"))
    GTEST_SKIP() << "no cpack configuration or Debian tools here";
  std::string config = (Build / "CPackConfig.cmake").string(), out = dir.string();
  ASSERT_EQ(Shell("cpack -G DEB --config '" + config + "' -B '" + out + "' >/dev/null 2>&1").second,
            0);
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty());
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
  if (!std::filesystem::exists(Build / "CPackConfig.cmake") || !Have("cpack") ||
      !Have("dpkg-deb") || !Have("dpkg-shlibdeps"))
    GTEST_SKIP() << "no cpack configuration or Debian tools here";
  std::string config = (Build / "CPackConfig.cmake").string(), out = dir.string();
  ASSERT_EQ(Shell("cpack -G DEB --config '" + config + "' -B '" + out + "' >/dev/null 2>&1").second,
            0);
  auto [depends, status] = Shell("dpkg-deb -f " + out + "/*.deb Depends");
  EXPECT_EQ(status, 0);
  for (const char* package : {"libieee1284-3 ", "libftdi1-2 ", "libgpiod2 "}) {
    EXPECT_NE((", " + depends).find(", " + std::string(package)), std::string::npos)
        << package << depends;
  }
}

TEST_F(Package, InstalledWithoutRootManFindsItsPageBesideTheBinary) {
  if (!std::filesystem::exists(Build / "cmake_install.cmake") || !Have("man"))
    GTEST_SKIP() << "no install script or no man here";
  std::filesystem::path prefix = dir / "home/.local";
  ASSERT_EQ(Shell("cmake --install '" + Build.string() + "' --prefix '" + prefix.string() +
                  "' >/dev/null")
                .second,
            0);
  for (const char* file : {"bin/kavlo", "share/man/man1/kavlo.1.gz",
                           "share/bash-completion/completions/kavlo", "share/doc/kavlo/copyright"})
    EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file;
  // man takes the pages of each folder of PATH from the share/man beside it; no MANPATH needed.
  auto [page, found] = Shell("env -u MANPATH HOME='" + (dir / "home").string() + "' PATH='" +
                             (prefix / "bin").string() + ":/usr/bin:/bin' man -w kavlo");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(page, (prefix / "share/man/man1/kavlo.1.gz").string() + "\n");
}

// The install's last step makes the machine's folder of records; where the installing user may
// not make it (no root), it warns and the install still succeeds. Run as nobody where the test
// runs as root, for whom no folder is shut.
TEST_F(Package, AnInstallThatCannotMakeTheRecordFolderWarnsAndGoesOn) {
  auto [script, listed] = Shell("sed -n 's/^ *include(\"\\(.*RecordFolder.cmake\\)\")$/\\1/p' '" +
                                (Build / "cmake_install.cmake").string() + "'");
  if (listed != 0 || script.empty()) GTEST_SKIP() << "no install script here";
  script.pop_back();  // its newline
  std::filesystem::path shut = dir / "shut";
  std::filesystem::create_directory(shut);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(shut, std::filesystem::perms(0555));
  std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  auto [warning, status] = Shell(as + "cmake -DRECORD_FOLDER='" + (shut / "records").string() +
                                 "' -P '" + script + "' 2>&1");
  EXPECT_EQ(status, 0) << warning;
  EXPECT_NE(warning.find("records cannot be made: each user's kavlo"), std::string::npos)
      << warning;
  EXPECT_FALSE(std::filesystem::exists(shut / "records"));
}

}  // namespace
}  // namespace kavlo::test
