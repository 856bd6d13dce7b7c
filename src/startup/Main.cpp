#include "startup/Startup.h"

int main(int argc, char** argv) {
  kavlo::RunProgram(argc, argv);
}
