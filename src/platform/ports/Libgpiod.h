// libgpiod's functions, for the GPIO port: taken from the library when a GPIO entry or the chip
// list first needs them.
#pragma once

#include <gpiod.h>

#include <string>

namespace kavlo {

struct GpiodFunctions {
  decltype(&::gpiod_chip_open_lookup) gpiod_chip_open_lookup = nullptr;
  decltype(&::gpiod_chip_open_by_number) gpiod_chip_open_by_number = nullptr;
  decltype(&::gpiod_chip_close) gpiod_chip_close = nullptr;
  decltype(&::gpiod_chip_name) gpiod_chip_name = nullptr;
  decltype(&::gpiod_chip_label) gpiod_chip_label = nullptr;
  decltype(&::gpiod_chip_num_lines) gpiod_chip_num_lines = nullptr;
  decltype(&::gpiod_chip_get_line) gpiod_chip_get_line = nullptr;
  decltype(&::gpiod_chip_get_lines) gpiod_chip_get_lines = nullptr;
  decltype(&::gpiod_chip_iter_new) gpiod_chip_iter_new = nullptr;
  decltype(&::gpiod_chip_iter_next) gpiod_chip_iter_next = nullptr;
  decltype(&::gpiod_chip_iter_free) gpiod_chip_iter_free = nullptr;
  decltype(&::gpiod_line_is_requested) gpiod_line_is_requested = nullptr;
  decltype(&::gpiod_line_is_used) gpiod_line_is_used = nullptr;
  decltype(&::gpiod_line_consumer) gpiod_line_consumer = nullptr;
  decltype(&::gpiod_line_request_bulk_output) gpiod_line_request_bulk_output = nullptr;
  decltype(&::gpiod_line_request_input) gpiod_line_request_input = nullptr;
  decltype(&::gpiod_line_set_value_bulk) gpiod_line_set_value_bulk = nullptr;
  decltype(&::gpiod_line_get_value) gpiod_line_get_value = nullptr;
};
extern GpiodFunctions Libgpiod;

// Opens libgpiod and fills Libgpiod, once; false with the line for stderr when it cannot.
bool LoadLibgpiod(std::string& trouble);

}  // namespace kavlo
