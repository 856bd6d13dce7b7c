#include "startup/Startup.h"

int main(int argc, char** argv) {
  return kavlo::RunProgram(argc, argv);
}
