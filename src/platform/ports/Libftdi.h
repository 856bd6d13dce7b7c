// libftdi1's functions, and the two of libusb that read a device it lists, for the FTDI cable:
// taken from the library when an ftdi entry or the adapter list first needs them.
#pragma once

#include <ftdi.h>
#include <libusb.h>

#include <string>

namespace kavlo {

struct FtdiFunctions {
  decltype(&::ftdi_new) ftdi_new = nullptr;
  decltype(&::ftdi_free) ftdi_free = nullptr;
  decltype(&::ftdi_get_error_string) ftdi_get_error_string = nullptr;
  decltype(&::ftdi_usb_find_all) ftdi_usb_find_all = nullptr;
  decltype(&::ftdi_list_free) ftdi_list_free = nullptr;
  decltype(&::ftdi_usb_get_strings) ftdi_usb_get_strings = nullptr;
  decltype(&::ftdi_usb_open_string) ftdi_usb_open_string = nullptr;
  decltype(&::ftdi_usb_open_dev) ftdi_usb_open_dev = nullptr;
  decltype(&::ftdi_usb_close) ftdi_usb_close = nullptr;
  decltype(&::ftdi_set_bitmode) ftdi_set_bitmode = nullptr;
  decltype(&::ftdi_set_latency_timer) ftdi_set_latency_timer = nullptr;
  decltype(&::ftdi_tcioflush) ftdi_tcioflush = nullptr;
  decltype(&::ftdi_read_pins) ftdi_read_pins = nullptr;
  decltype(&::ftdi_set_baudrate) ftdi_set_baudrate = nullptr;
  decltype(&::ftdi_write_data_submit) ftdi_write_data_submit = nullptr;
  decltype(&::ftdi_read_data_submit) ftdi_read_data_submit = nullptr;
  decltype(&::ftdi_transfer_data_done) ftdi_transfer_data_done = nullptr;
  decltype(&::libusb_get_bus_number) libusb_get_bus_number = nullptr;
  decltype(&::libusb_get_device_address) libusb_get_device_address = nullptr;
};
extern FtdiFunctions Libftdi;

// Opens libftdi1 (and libusb with it) and fills Libftdi, once; false with the line for stderr
// when it cannot.
bool LoadLibftdi(std::string& trouble);

}  // namespace kavlo
