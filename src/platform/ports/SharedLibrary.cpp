#include "platform/ports/SharedLibrary.h"

#include <dlfcn.h>

namespace kavlo {

namespace {

std::string Install(const SharedLibrary& library) {
  return std::string(", which ") + library.users + " need: install the package " + library.package +
         " (sudo apt install " + library.package + ")";
}

}  // namespace

void* FunctionTaker::GlobalFunction(const char* name) {
  return dlsym(RTLD_DEFAULT, name);
}

std::string FunctionTaker::MissingFunction(const char* name) const {
  return std::string(library.soname) + " has no " + name + Install(library);
}

bool OpenLibrary(const SharedLibrary& library, LibraryState& state,
                 void (*take)(FunctionTaker& taker), std::string& trouble) {
  if (!state.tried) {
    state.tried = true;
    // Global: the library's own calls into the libraries below it, and a stand-in's calls on
    // to it, find them as they would in a program linked with it.
    if (dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      state.trouble = std::string("cannot load ") + library.soname + Install(library);
    } else {
      FunctionTaker taker{library, ""};
      take(taker);
      state.trouble = taker.trouble;
    }
  }
  trouble = state.trouble;
  return trouble.empty();
}

}  // namespace kavlo
