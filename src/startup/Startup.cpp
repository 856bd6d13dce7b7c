#include "startup/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainScreen.h"
#include "app/Session.h"
#include "link/PortSet.h"
#include "platform/base/Fatal.h"
#include "platform/base/StandardDescriptors.h"
#include "platform/dos/Bios.h"
#include "platform/dos/Console.h"
#include "platform/files/Files.h"
#include "platform/ports/NoPortAdvice.h"
#include "platform/ports/ParallelPort.h"
#include "platform/ports/Ports.h"
#include "platform/terminal/Terminal.h"
#include "screen/Frames.h"
#include "startup/CommandLine.h"
#include "startup/LongOptions.h"
#include "startup/PortCheck.h"
#include "startup/Usage.h"

namespace kavlo {

// The screen here is always the colour text mode 3.
void SetupVideo() {
  VideoSegment = 0xB800;
}

// The program's own file is opened and closed again; it is opened for reading only, since a
// running executable cannot be opened for writing here.
static void CheckProgramFile() {
  std::string path = ProgramFilePath();
  // The path comes from /proc, which a container may lack: say that, not "file not found".
  if (path.empty()) {
    FatalFailure(
        "the program's own file cannot be found: /proc/self/exe cannot be read (is /proc "
        "mounted?)");
  }
  ByteFile self;
  uint16_t code = OpenFileForReading(path, self);
  if (code == 0) code = CloseFile(self);
  if (code != 0) FatalIoError(code);
}

void RunProgram(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool usage = !arguments.empty() && arguments[0] == "-?";
  if (!usage && AnswerQuestion(arguments)) std::exit(0);  // --help, --version
  bool screenFace = arguments.empty() || (usage && StdoutIsTerminal());

  std::string error;
  const char* setting = std::getenv("KAVLO_PORTS");
  if (setting != nullptr && *setting == '\0') setting = nullptr;  // set empty: as unset
  // A load, compare, save or watch with no port to go to is refused: a stand-in that no board
  // sees would say Complete. The menu program shows its stand-in on the screen instead.
  if (!usage && !screenFace && setting == nullptr && FindRealPorts().empty()) {
    std::fprintf(stderr, "kavlo: %s\n", NoPortAdvice("/").c_str());
    std::exit(1);
  }
  // The usage screen needs no port, so it creates no simulated memory file either.
  if (!usage && !SetupPorts(setting, error)) {
    std::fprintf(stderr, "kavlo: %s\n", error.c_str());
    std::exit(1);
  }
  if (screenFace && !TakeOverTerminal(error)) {
    std::fprintf(stderr, "kavlo: %s\n", error.c_str());
    std::exit(1);
  }
  SetupConsole(screenFace ? ConsoleFace::FullScreen : ConsoleFace::Line);
  CheckProgramFile();
  SetupVideo();
  ChoosePort(PeekBiosWord(0x08));
  ResetSession();

  if (SimulatorStoodIn && !usage) {
    SetExitNotice("kavlo: no printer port found; the simulated emulator in " +
                  PortName(0).substr(4) + " stands in for LPT1");
  }
  int status = 0;
  if (usage) {
    ShowUsage();
    if (screenFace) KeepScreenOnTerminal();
  } else if (!arguments.empty() && arguments[0] == "--check") {
    status = CheckPortFromCommandLine(arguments);
  } else if (!arguments.empty()) {
    status = LoadFromCommandLine(arguments);
  } else {
    RunMainScreen();
  }
  EndProgram(status);
}

}  // namespace kavlo
