#include "platform/ports/Libieee1284.h"

#include "platform/ports/SharedLibrary.h"

namespace kavlo {

Ieee1284Functions Libieee1284;

namespace {

constexpr SharedLibrary Library{"libieee1284.so.3", "libieee1284-3", "printer ports"};
LibraryState State;

void TakeFunctions(FunctionTaker& take) {
  Ieee1284Functions& f = Libieee1284;
  take("ieee1284_find_ports", f.ieee1284_find_ports);
  take("ieee1284_open", f.ieee1284_open);
  take("ieee1284_claim", f.ieee1284_claim);
  take("ieee1284_release", f.ieee1284_release);
  take("ieee1284_close", f.ieee1284_close);
  take("ieee1284_write_data", f.ieee1284_write_data);
  take("ieee1284_write_control", f.ieee1284_write_control);
  take("ieee1284_read_status", f.ieee1284_read_status);
}

}  // namespace

bool LoadLibieee1284(std::string& trouble) {
  return OpenLibrary(Library, State, TakeFunctions, trouble);
}

}  // namespace kavlo
