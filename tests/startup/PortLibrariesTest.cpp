// The libraries of the port kinds, opened only when a port of that kind is needed: the real kavlo
// with a library made unloadable (its file covered by an empty one, in a mount namespace of the
// run's own) says which package to install and goes on as though no such port were there.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/NoPortAdvice.h"

namespace kavlo::test {
namespace {

// The file the dynamic loader opens for soname.
std::string LibraryFile(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return "";
  link_map* map = nullptr;
  std::string file;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0) file = std::filesystem::canonical(map->l_name);
  dlclose(handle);
  return file;
}

const std::vector<const char*> PortLibraries = {"libieee1284.so.3", "libftdi1.so.2",
                                                "libgpiod.so.2"};

// What runs kavlo with the files of the libraries named covered by cover: an empty file, or
// another library, which loads but has none of their functions.
std::vector<std::string> Hiding(const std::vector<const char*>& sonames,
                                const std::string& cover = "/dev/null") {
  std::string files;
  for (const char* soname : sonames) files.append(" ").append(LibraryFile(soname));
  std::string script =
      "for f in $0; do mount --bind " + cover + " $f || exit 125; done; exec \"$@\"";
  return {"/usr/bin/unshare", "-Urm", "/bin/sh", "-c", script, files};
}

// Whether this machine lets the test cover them.
bool CanHide() {
  std::vector<std::string> prefix = Hiding(PortLibraries);
  std::string command = "unshare -Urm sh -c '" + prefix[4] + "' '" + prefix[5] + "' true";
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

const std::string Ieee1284Line =
    "kavlo: cannot load libieee1284.so.3, which printer ports need: install the package "
    "libieee1284-3 (sudo apt install libieee1284-3)\n";
const std::string FtdiLine =
    "kavlo: cannot load libftdi1.so.2, which FTDI cables need: install the package libftdi1-2 "
    "(sudo apt install libftdi1-2)\n";
const std::string GpiodLine =
    "kavlo: cannot load libgpiod.so.2, which GPIO ports need: install the package libgpiod2 "
    "(sudo apt install libgpiod2)\n";

TEST(PortLibraries, AMissingOneIsNamedWithItsPackageAndItsPortsAreAbsent) {
  if (!CanHide()) GTEST_SKIP() << "no mount namespace of the test's own here";
  TestWorld world(0);
  std::string dir = world.dir.string();
  world.WriteFile("s.bin", std::vector<uint8_t>(16, 0x5A));
  const std::string otherLibrary = LibraryFile("libz.so.1");
  const struct {
    std::vector<const char*> hidden;
    std::string cover;
    const char* ports;  // KAVLO_PORTS, or null for unset
    const char* arg;
    int code;
    std::string err;
    const char* outHolds = "";
  } cases[] = {
      // No printer port is found: the command line is told what the machine lacks.
      {{"libieee1284.so.3"},
       "/dev/null",
       nullptr,
       "s.bin",
       1,
       Ieee1284Line + "kavlo: " + NoPortAdvice("/") + "\n"},
      // The port is refused, as an adapter or chip that is not there is.
      {{"libftdi1.so.2"}, "/dev/null", "ftdi", "s.bin", 1, FtdiLine},
      {{"libgpiod.so.2"}, "/dev/null", "gpio:gpiochip0:0,1,2,3,4,5,6", "s.bin", 1, GpiodLine},
      // A library without the functions kavlo takes from it is as one that is missing.
      {{"libftdi1.so.2"},
       otherLibrary,
       "ftdi",
       "s.bin",
       1,
       "kavlo: libftdi1.so.2 has no ftdi_new, which FTDI cables need: install the package "
       "libftdi1-2 (sudo apt install libftdi1-2)\n"},
      // The list shows none of that kind, and the others as ever.
      {{"libgpiod.so.2"},
       "/dev/null",
       nullptr,
       "--ports",
       0,
       GpiodLine,
       "\nGPIO chips:\n  none found\nThe simulated emulator:\n"},
      // A run on the simulator needs none of them.
      {PortLibraries, "/dev/null", "sim:m.bin", "s.bin", 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = {c.ports != nullptr ? std::string("KAVLO_PORTS=") + c.ports
                                                       : std::string("KAVLO_PORTS")};
    Outcome run = RunKavlo({c.arg}, env, dir, false, Hiding(c.hidden, c.cover));
    EXPECT_EQ(run.code, c.code) << c.hidden[0] << " " << c.arg << ": " << run.err;
    EXPECT_EQ(run.err, c.err) << c.hidden[0] << " " << c.arg;
    EXPECT_NE(run.out.find(c.outHolds), std::string::npos) << c.hidden[0] << " " << run.out;
  }
  std::vector<uint8_t> memory = TestWorld::ReadFile(dir + "/m.bin");
  EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 16),
            std::vector<uint8_t>(16, 0x5A));
}

}  // namespace
}  // namespace kavlo::test
