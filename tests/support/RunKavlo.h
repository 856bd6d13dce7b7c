// Runs the real kavlo binary with arguments and environment, stdin from /dev/null, and gives
// back its stdout, stderr and exit code.
#pragma once

#include <string>
#include <vector>

namespace kavlo::test {

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;
};

// env entries NAME=VALUE are added to (or replace those of) the test's own environment; an
// entry NAME alone removes NAME.
Outcome RunKavlo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& workDir = "");

const char* KavloBinary();

}  // namespace kavlo::test
