#include "platform/ports/FtdiCable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "platform/base/Fatal.h"
#include "platform/ports/Libftdi.h"

namespace kavlo {

namespace {

// The cable: pins 0 and 1 the data lines, 2 to 5 the control lines, 6 the status line.
constexpr uint8_t DataLines = 0x03;
constexpr uint8_t ControlLines = 0x3C;
constexpr uint8_t OutputLines = DataLines | ControlLines;
constexpr int ControlShift = 2;
constexpr int StatusPin = 6;
// Control bits 0, 1 and 3 are inverted on a printer port's connector; bit 2 is not.
constexpr uint8_t InvertedControl = 0x0B;

constexpr int FtdiVendor = 0x0403;
constexpr int FtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// The level of each output pin for a state's register values.
uint8_t PinsOf(const PinState& state) {
  return static_cast<uint8_t>((state.data & DataLines) |
                              (((state.control ^ InvertedControl) & 0x0Fu) << ControlShift));
}

// The chip's bit-bang clock over the baud rate libftdi is asked for: libftdi sets four times the
// rate asked once bit-bang is on, and the chip puts out a state every 16 clocks of that rate (5 on
// the H chips, whose base clock is faster).
int BaudRateFor(const ftdi_context& ftdi, uint32_t stateNanos) {
  bool high = ftdi.type == TYPE_2232H || ftdi.type == TYPE_4232H || ftdi.type == TYPE_232H;
  uint64_t perState = uint64_t{stateNanos} * (high ? 5u : 16u) * 4u;
  return static_cast<int>(1'000'000'000u / perState);
}

// A context of libftdi's for a search, none when the library cannot be had.
struct Context {
  std::string missing;
  ftdi_context* ftdi = LoadLibftdi(missing) ? Libftdi.ftdi_new() : nullptr;
  ~Context() {
    if (ftdi != nullptr) Libftdi.ftdi_free(ftdi);
  }
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// An adapter as found on the bus.
struct Found {
  FtdiAdapter adapter;
  int product = 0;
  int bus = 0, address = 0;
};

std::string Field(const char* text) {
  return text != nullptr ? text : "";
}

// The adapters with vendor and product (0, 0: FTDI's own ids), in the library's order.
int FindAdapters(ftdi_context* ftdi, int vendor, int product, std::vector<Found>& found) {
  ftdi_device_list* list = nullptr;
  int count = Libftdi.ftdi_usb_find_all(ftdi, &list, vendor, product);
  for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
    Found one;
    one.product = product;
    one.bus = Libftdi.libusb_get_bus_number(item->dev);
    one.address = Libftdi.libusb_get_device_address(item->dev);
    one.adapter.busAddress = "d:" + std::to_string(one.bus) + "/" + std::to_string(one.address);
    char manufacturer[128] = {}, description[128] = {}, serial[128] = {};
    int strings =
        Libftdi.ftdi_usb_get_strings(ftdi, item->dev, manufacturer, sizeof manufacturer,
                                     description, sizeof description, serial, sizeof serial);
    if (strings == 0) {
      one.adapter.description = Field(description);
      one.adapter.serial = Field(serial);
    }
    one.adapter.denied = strings == -4;  // libusb_open() failed: no permission
    found.push_back(one);
  }
  if (list != nullptr) Libftdi.ftdi_list_free(&list);
  return count;
}

// libftdi's text of the last failure; "" when no call has given one (libftdi's text is null
// then, and a failed transfer gives none).
std::string ErrorText(ftdi_context* ftdi) {
  const char* text = Libftdi.ftdi_get_error_string(ftdi);
  return text != nullptr ? text : "";
}

// The same text after ": ", or nothing.
std::string FailureText(ftdi_context* ftdi) {
  std::string text = ErrorText(ftdi);
  return text.empty() ? "" : ": " + text;
}

// A number as libftdi reads it from a device string, up to the stop character or the end; false
// when there is none. The bus and address are decimal (lsusb's 001/010 is 1/10); the ids and the
// index are read with 0x for hex and a leading 0 for octal, and an id written with a leading 0
// is refused: lsusb's 0403 would be octal 0403, no adapter's id.
enum class Digits { Decimal, Id, Index };

bool TakeNumber(const std::string& text, size_t& at, char stop, Digits digits, long& number) {
  const char* start = text.c_str() + at;
  if (digits == Digits::Id && start[0] == '0' && start[1] >= '0' && start[1] <= '9') return false;
  char* end = nullptr;
  number = std::strtol(start, &end, digits == Digits::Decimal ? 10 : 0);
  if (end == start || (*end != stop && *end != '\0') || number < 0) return false;
  at = static_cast<size_t>(end - text.c_str());
  if (*end == stop && stop != '\0') ++at;
  return true;
}

// A device string taken apart: its form and numbers.
struct DeviceString {
  char form = 0;  // 'd', 'i' or 's'
  long bus = 0, address = 0, vendor = 0, product = 0, index = 0;
  std::string serial;
};

bool ParseDevice(const std::string& text, DeviceString& parsed) {
  if (text.size() < 3 || text[1] != ':') return false;
  parsed.form = text[0];
  size_t at = 2;
  if (parsed.form == 'd') {
    return TakeNumber(text, at, '/', Digits::Decimal, parsed.bus) && at < text.size() &&
           TakeNumber(text, at, '\0', Digits::Decimal, parsed.address) && at == text.size();
  }
  if (parsed.form != 'i' && parsed.form != 's') return false;
  if (!TakeNumber(text, at, ':', Digits::Id, parsed.vendor) || at >= text.size() ||
      text[at - 1] != ':' || !TakeNumber(text, at, ':', Digits::Id, parsed.product)) {
    return false;
  }
  if (parsed.form == 's') {
    parsed.serial = at <= text.size() && text[at - 1] == ':' ? text.substr(at) : "";
    return !parsed.serial.empty();
  }
  if (at == text.size()) return true;
  return text[at - 1] == ':' && TakeNumber(text, at, '\0', Digits::Index, parsed.index) &&
         at == text.size();
}

// The adapter a device string names among those plugged in; nullptr for none.
const Found* Named(const std::string& device, std::vector<Found>& found, ftdi_context* ftdi) {
  DeviceString parsed;
  if (device.empty() || !ParseDevice(device, parsed)) {
    FindAdapters(ftdi, 0, 0, found);
    return found.empty() ? nullptr : &found.front();
  }
  if (parsed.form == 'd') {
    FindAdapters(ftdi, 0, 0, found);
    for (const Found& one : found) {
      if (one.bus == parsed.bus && one.address == parsed.address) return &one;
    }
    return nullptr;
  }
  FindAdapters(ftdi, static_cast<int>(parsed.vendor), static_cast<int>(parsed.product), found);
  if (parsed.form == 'i') {
    return parsed.index < static_cast<long>(found.size()) ? &found[parsed.index] : nullptr;
  }
  for (const Found& one : found) {
    if (one.adapter.serial == parsed.serial) return &one;
  }
  return nullptr;
}

std::string IdentityOf(const Found& found) {
  return "ftdi:" + (found.adapter.serial.empty() ? found.adapter.busAddress : found.adapter.serial);
}

struct FtdiCable final : PortBackend {
  std::string device;  // libftdi's device string; "" for the first adapter with FTDI's ids
  std::string shown;   // the adapter as the user named it, for messages
  uint32_t stateNanos = DefaultFtdiStateNanos;
  ftdi_context* ftdi = nullptr;  // while claimed
  uint8_t pins = 0;              // the output pins' levels now
  bool refused = false;          // refused and told: reads as absent until the next port choice
  std::string refusal;           // the reason, for stderr
  bool denied = false;
  std::vector<uint8_t> out, in;
  std::vector<size_t> sampled;  // for each sample, the byte whose sample it is

  bool Batches() const override { return true; }

  std::string OpenFailure(int result) const {
    if (result == -3) {
      return "no FTDI adapter " + shown + " is plugged in (kavlo --ports lists the adapters)";
    }
    if (result == -4) {
      return "no permission for the FTDI adapter " + shown +
             ": add the udev rule the README gives (/etc/udev/rules.d/60-kavlo-ftdi.rules) and "
             "plug the adapter in again";
    }
    if (result == -5) {
      return "the FTDI adapter " + shown +
             " is busy: another program holds it; stop that program and try again";
    }
    if (ftdi == nullptr) return "libftdi cannot be started for the FTDI adapter " + shown;
    return "the FTDI adapter " + shown + " cannot be opened" + FailureText(ftdi);
  }

  int Open() {
    if (!device.empty()) return Libftdi.ftdi_usb_open_string(ftdi, device.c_str());
    ftdi_device_list* list = nullptr;
    int count = Libftdi.ftdi_usb_find_all(ftdi, &list, 0, 0);
    int result = count > 0 ? Libftdi.ftdi_usb_open_dev(ftdi, list->dev) : -3;
    if (list != nullptr) Libftdi.ftdi_list_free(&list);
    return result;
  }

  // Synchronous bit-bang on the six outputs, at the state time; the pins as they stand.
  std::string SetUp() {
    int baud = BaudRateFor(*ftdi, stateNanos);
    if (Libftdi.ftdi_set_bitmode(ftdi, OutputLines, BITMODE_SYNCBB) < 0 ||
        Libftdi.ftdi_set_latency_timer(ftdi, 1) < 0 || Libftdi.ftdi_tcioflush(ftdi) < 0 ||
        Libftdi.ftdi_read_pins(ftdi, &pins) < 0) {
      return "the FTDI adapter " + shown + " cannot be set up" + FailureText(ftdi);
    }
    if (baud <= 0 || Libftdi.ftdi_set_baudrate(ftdi, baud) < 0) {
      return "the FTDI adapter " + shown + " cannot hold a state for " +
             std::to_string(stateNanos) + " ns; give a longer time after @ in KAVLO_PORTS";
    }
    return "";
  }

  bool Claim(PortRefusal& told) override {
    if (ftdi != nullptr) return true;
    if (!refused) {
      bool loaded = LoadLibftdi(refusal);  // the reason when the library cannot be had
      ftdi = loaded ? Libftdi.ftdi_new() : nullptr;
      int result = ftdi != nullptr ? Open() : -12;
      if (loaded) refusal = result < 0 ? OpenFailure(result) : SetUp();
      denied = result == -4;
      if (result >= 0 && !refusal.empty()) Libftdi.ftdi_usb_close(ftdi);
      if (refusal.empty()) return true;
      if (ftdi != nullptr) Libftdi.ftdi_free(ftdi);
      ftdi = nullptr;
      refused = true;
      told.again = false;
    } else {
      told.again = true;
    }
    told.device = shown;
    told.denied = denied;
    told.message = refusal;
    return false;
  }

  void ForgetRefusal() override { refused = false; }

  // The pins keep their levels when the adapter is given back: the emulator sees no change.
  void Release() override {
    if (ftdi == nullptr) return;
    Libftdi.ftdi_usb_close(ftdi);
    Libftdi.ftdi_free(ftdi);
    ftdi = nullptr;
  }

  // The states as pin bytes; a state that would change a data line and a control line at once
  // (only the first after the adapter was taken can) goes out as two, the control lines first.
  void Encode(const PinState* states, size_t count) {
    out.clear();
    sampled.clear();
    uint8_t now = pins;
    for (size_t i = 0; i < count; ++i) {
      uint8_t next = PinsOf(states[i]);
      uint8_t changed = now ^ next;
      if ((changed & DataLines) != 0 && (changed & ControlLines) != 0) {
        out.push_back(static_cast<uint8_t>((now & DataLines) | (next & ControlLines)));
      }
      out.push_back(next);
      // The chip samples the pins before it puts out each byte: a sample state's levels are in
      // the sample of the byte after it, which holds the same levels.
      if (states[i].access == PinAccess::Sample) sampled.push_back(out.size());
      now = next;
    }
    if (!sampled.empty() && sampled.back() == out.size()) out.push_back(now);
  }

  // Writes the bytes and reads their samples side by side, so that the chip always has room.
  void Transfer() {
    in.resize(out.size());
    int size = static_cast<int>(out.size());
    ftdi_transfer_control* writing = Libftdi.ftdi_write_data_submit(ftdi, out.data(), size);
    ftdi_transfer_control* reading =
        writing != nullptr ? Libftdi.ftdi_read_data_submit(ftdi, in.data(), size) : nullptr;
    int wrote = writing != nullptr ? Libftdi.ftdi_transfer_data_done(writing) : -1;
    int read = reading != nullptr ? Libftdi.ftdi_transfer_data_done(reading) : -1;
    if (wrote != size || read != size) {
      PortFailure("the FTDI adapter " + shown + " stopped answering (was it unplugged?)" +
                  FailureText(ftdi));
    }
  }

  void Run(const PinState* states, size_t count, uint8_t* samples) override {
    if (RanUnclaimed(states, count, samples)) return;
    Encode(states, count);
    if (out.empty()) return;
    Transfer();
    pins = out.back();
    for (size_t k = 0; k < sampled.size(); ++k) {
      samples[k] = static_cast<uint8_t>(((in[sampled[k]] >> StatusPin) & 1u) ^ 1u);
    }
  }
};

std::vector<std::unique_ptr<FtdiCable>> Cables;

}  // namespace

bool CheckFtdiDevice(const std::string& device, std::string& error) {
  DeviceString parsed;
  if (ParseDevice(device, parsed)) return true;
  error = "bad FTDI device '" + device +
          "' in KAVLO_PORTS (use ftdi:d:BUS/ADDR, ftdi:i:VID:PID, ftdi:i:VID:PID:INDEX or "
          "ftdi:s:VID:PID:SERIAL, the numbers as 0x0403 for hex)";
  return false;
}

PortBackend* MakeFtdiCable(const std::string& device, uint32_t stateNanos, std::string& identity) {
  auto cable = std::make_unique<FtdiCable>();
  cable->device = device;
  cable->shown = device.empty() ? "ftdi" : "ftdi:" + device;
  cable->stateNanos = stateNanos;
  Context context;
  std::vector<Found> found;
  const Found* named = context.ftdi != nullptr ? Named(device, found, context.ftdi) : nullptr;
  identity = named != nullptr ? IdentityOf(*named) : "";
  Cables.push_back(std::move(cable));
  return Cables.back().get();
}

std::vector<FtdiAdapter> FindFtdiAdapters(std::string& trouble) {
  trouble.clear();
  Context context;
  if (!context.missing.empty()) {
    // Listed as none, as where no adapter is plugged in, with the reason on stderr.
    std::fprintf(stderr, "kavlo: %s\n", context.missing.c_str());
    return {};
  }
  if (context.ftdi == nullptr) {
    trouble = "libftdi cannot be started";
    return {};
  }
  std::vector<Found> found;
  for (int product : FtdiProducts) {
    if (FindAdapters(context.ftdi, FtdiVendor, product, found) < 0 && trouble.empty()) {
      trouble = ErrorText(context.ftdi);
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.bus, a.address) < std::tie(b.bus, b.address);
  });
  std::vector<FtdiAdapter> adapters;
  for (Found& one : found) {
    char ids[24];
    std::snprintf(ids, sizeof ids, "0x%04x:0x%04x", FtdiVendor, one.product);
    one.adapter.entry = one.adapter.serial.empty()
                            ? "ftdi:" + one.adapter.busAddress
                            : "ftdi:s:" + std::string(ids) + ":" + one.adapter.serial;
    adapters.push_back(one.adapter);
  }
  return adapters;
}

}  // namespace kavlo
