#include "platform/ports/Libftdi.h"

#include "platform/ports/SharedLibrary.h"

namespace kavlo {

FtdiFunctions Libftdi;

namespace {

constexpr SharedLibrary Library{"libftdi1.so.2", "libftdi1-2", "FTDI cables"};
LibraryState State;

void TakeFunctions(FunctionTaker& take) {
  FtdiFunctions& f = Libftdi;
  take("ftdi_new", f.ftdi_new);
  take("ftdi_free", f.ftdi_free);
  take("ftdi_get_error_string", f.ftdi_get_error_string);
  take("ftdi_usb_find_all", f.ftdi_usb_find_all);
  take("ftdi_list_free", f.ftdi_list_free);
  take("ftdi_usb_get_strings", f.ftdi_usb_get_strings);
  take("ftdi_usb_open_string", f.ftdi_usb_open_string);
  take("ftdi_usb_open_dev", f.ftdi_usb_open_dev);
  take("ftdi_usb_close", f.ftdi_usb_close);
  take("ftdi_set_bitmode", f.ftdi_set_bitmode);
  take("ftdi_set_latency_timer", f.ftdi_set_latency_timer);
  take("ftdi_tcioflush", f.ftdi_tcioflush);
  take("ftdi_read_pins", f.ftdi_read_pins);
  take("ftdi_set_baudrate", f.ftdi_set_baudrate);
  take("ftdi_write_data_submit", f.ftdi_write_data_submit);
  take("ftdi_read_data_submit", f.ftdi_read_data_submit);
  take("ftdi_transfer_data_done", f.ftdi_transfer_data_done);
  take("libusb_get_bus_number", f.libusb_get_bus_number);
  take("libusb_get_device_address", f.libusb_get_device_address);
}

}  // namespace

bool LoadLibftdi(std::string& trouble) {
  return OpenLibrary(Library, State, TakeFunctions, trouble);
}

}  // namespace kavlo
