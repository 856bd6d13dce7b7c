// libieee1284's functions, for the printer ports: taken from the library when the port scan first
// needs them.
#pragma once

#include <ieee1284.h>

#include <string>

namespace kavlo {

struct Ieee1284Functions {
  decltype(&::ieee1284_find_ports) ieee1284_find_ports = nullptr;
  decltype(&::ieee1284_open) ieee1284_open = nullptr;
  decltype(&::ieee1284_claim) ieee1284_claim = nullptr;
  decltype(&::ieee1284_release) ieee1284_release = nullptr;
  decltype(&::ieee1284_close) ieee1284_close = nullptr;
  decltype(&::ieee1284_write_data) ieee1284_write_data = nullptr;
  decltype(&::ieee1284_write_control) ieee1284_write_control = nullptr;
  decltype(&::ieee1284_read_status) ieee1284_read_status = nullptr;
};
extern Ieee1284Functions Libieee1284;

// Opens libieee1284 and fills Libieee1284, once; false with the line for stderr when it cannot.
bool LoadLibieee1284(std::string& trouble);

}  // namespace kavlo
