// Program start: console, the program's own file, video, defaults, the port, then one face.
#pragma once

namespace kavlo {

void SetupVideo();
[[noreturn]] void RunProgram(int argc, char** argv);

}  // namespace kavlo
