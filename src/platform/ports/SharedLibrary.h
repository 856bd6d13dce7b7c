// A library that only one kind of port needs, opened when such a port first needs it rather than
// at every start: a run that reaches no such port never pays for loading it. Its functions are
// taken as the program's global scope has them, so that a stand-in loaded in front of the library
// answers first, as it would for a library the program is linked with.
#pragma once

#include <string>

namespace kavlo {

struct SharedLibrary {
  const char* soname;   // what is opened: libftdi1.so.2
  const char* package;  // the Debian package that installs it: libftdi1-2
  const char* users;    // what needs it, for the message: "FTDI cables"
};

// What became of a library's opening, once it was tried.
struct LibraryState {
  bool tried = false;
  std::string trouble;  // "" once it is open with every function; else the line for stderr
};

// Takes the functions of one library in turn into its table; the first one missing is told.
struct FunctionTaker {
  const SharedLibrary& library;
  std::string trouble;
  template <typename Function>
  void operator()(const char* name, Function*& slot) {
    slot = reinterpret_cast<Function*>(GlobalFunction(name));
    if (slot == nullptr && trouble.empty()) trouble = MissingFunction(name);
  }

 private:
  static void* GlobalFunction(const char* name);
  std::string MissingFunction(const char* name) const;
};

// Opens library and hands take its taker to fill the library's table, both once for the whole
// program, kept in state. True when the library and all its functions are there; otherwise false
// with one line for stderr in trouble that names the library and the package to install, each
// time it is asked.
bool OpenLibrary(const SharedLibrary& library, LibraryState& state,
                 void (*take)(FunctionTaker& taker), std::string& trouble);

}  // namespace kavlo
