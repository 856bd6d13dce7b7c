#include "platform/ports/Libgpiod.h"

#include "platform/ports/SharedLibrary.h"

namespace kavlo {

GpiodFunctions Libgpiod;

namespace {

constexpr SharedLibrary Library{"libgpiod.so.2", "libgpiod2", "GPIO ports"};
LibraryState State;

void TakeFunctions(FunctionTaker& take) {
  GpiodFunctions& f = Libgpiod;
  take("gpiod_chip_open_lookup", f.gpiod_chip_open_lookup);
  take("gpiod_chip_open_by_number", f.gpiod_chip_open_by_number);
  take("gpiod_chip_close", f.gpiod_chip_close);
  take("gpiod_chip_name", f.gpiod_chip_name);
  take("gpiod_chip_label", f.gpiod_chip_label);
  take("gpiod_chip_num_lines", f.gpiod_chip_num_lines);
  take("gpiod_chip_get_line", f.gpiod_chip_get_line);
  take("gpiod_chip_get_lines", f.gpiod_chip_get_lines);
  take("gpiod_chip_iter_new", f.gpiod_chip_iter_new);
  take("gpiod_chip_iter_next", f.gpiod_chip_iter_next);
  take("gpiod_chip_iter_free", f.gpiod_chip_iter_free);
  take("gpiod_line_is_requested", f.gpiod_line_is_requested);
  take("gpiod_line_is_used", f.gpiod_line_is_used);
  take("gpiod_line_consumer", f.gpiod_line_consumer);
  take("gpiod_line_request_bulk_output", f.gpiod_line_request_bulk_output);
  take("gpiod_line_request_input", f.gpiod_line_request_input);
  take("gpiod_line_set_value_bulk", f.gpiod_line_set_value_bulk);
  take("gpiod_line_get_value", f.gpiod_line_get_value);
}

}  // namespace

bool LoadLibgpiod(std::string& trouble) {
  return OpenLibrary(Library, State, TakeFunctions, trouble);
}

}  // namespace kavlo
