#include "platform/ports/GpioPort.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/Fatal.h"
#include "platform/base/MonotonicClock.h"
#include "platform/ports/Libgpiod.h"

namespace kavlo {

namespace {

// Each line's register bit, and whether a printer port's connector carries it inverted: control
// bits 0, 1 and 3 are (a register bit 1 puts its pin low), status bit 7 is too.
struct LineRole {
  PortRegister reg;
  uint8_t bit;
  bool inverted;
};
constexpr LineRole Roles[GpioLineCount] = {
    {DataRegister, 0x01, false},   {DataRegister, 0x02, false},    {ControlRegister, 0x01, true},
    {ControlRegister, 0x02, true}, {ControlRegister, 0x04, false}, {ControlRegister, 0x08, true},
    {StatusRegister, 0x80, true},
};
constexpr int OutputCount = GpioLineCount - 1;  // the last line, status bit 7, is the input
constexpr const char* Consumer = "kavlo";

std::string OffsetsText(const unsigned* offsets) {
  std::string text;
  for (int i = 0; i < GpioLineCount; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(offsets[i]);
  }
  return text;
}

// Whether a chip named by a label may be hidden by a chip the user may not open: the library
// finds a label by opening every chip, and one it may not open fails the search.
bool LabelHidden(const std::string& chip) {
  if (chip.find_first_not_of("0123456789") == std::string::npos || chip.starts_with("/dev/")) {
    return false;
  }
  gpiod_chip_iter* iter = Libgpiod.gpiod_chip_iter_new();
  if (iter != nullptr) {
    Libgpiod.gpiod_chip_iter_free(iter);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

struct GpioPort final : PortBackend {
  GpioLines lines;
  std::string shown;  // the chip as the user named it, for messages
  uint64_t holdNanos = 0;
  uint64_t due = 0;  // when the pins may take their next state
  gpiod_chip* chip = nullptr;
  gpiod_line_bulk outputs{};
  gpiod_line* status = nullptr;
  // The registers as the pins last stood; the lines start at the idle values when claimed.
  uint8_t data = 0x03, control = 0x08;
  bool refused = false;  // refused and told: reads as absent until the next port choice
  int failure = 0;       // the errno of the last request that failed

  // The levels of the six output lines for the registers' values.
  void Levels(int (&levels)[OutputCount]) const {
    for (int i = 0; i < OutputCount; ++i) {
      uint8_t value = Roles[i].reg == DataRegister ? data : control;
      levels[i] = ((value & Roles[i].bit) != 0) != Roles[i].inverted ? 1 : 0;
    }
  }

  // The reason a chip or its lines cannot be had, as the line for stderr.
  std::string OpenFailure(int error) const {
    if (error == EACCES || error == EPERM) {
      return "no permission for the GPIO chip '" + shown +
             "': add the udev rule the README gives (/etc/udev/rules.d/60-kavlo-gpio.rules), "
             "join the group gpio (sudo adduser $USER gpio) and log in again";
    }
    if (error == ENOENT || error == ENODEV || error == ENOTTY) {
      return "there is no GPIO chip '" + shown + "' (kavlo --ports lists the chips)";
    }
    return "the GPIO chip '" + shown + "' cannot be opened: " + std::strerror(error);
  }

  // The first of the lines that another program holds, told by its consumer; "" for none.
  std::string HeldLine() const {
    for (unsigned offset : lines.offsets) {
      gpiod_line* line = Libgpiod.gpiod_chip_get_line(chip, offset);
      if (line == nullptr || Libgpiod.gpiod_line_is_requested(line) ||
          !Libgpiod.gpiod_line_is_used(line))
        continue;
      const char* consumer = Libgpiod.gpiod_line_consumer(line);
      std::string holder = "another program";
      if (consumer != nullptr && consumer[0] != 0) holder = std::string("'").append(consumer) + "'";
      return "line " + std::to_string(offset) + " of the GPIO chip '" + shown + "' is held by " +
             holder + ": stop it, or name lines that are free";
    }
    return "";
  }

  // Opens the chip and requests the lines; "" or what stands in the way.
  std::string Request() {
    std::string missing;
    if (!LoadLibgpiod(missing)) return missing;  // never had, so no errno to tell
    chip = Libgpiod.gpiod_chip_open_lookup(lines.chip.c_str());
    failure = errno;
    if (chip == nullptr && failure == ENOENT && LabelHidden(lines.chip)) {
      failure = EACCES;
      return "no permission to open every GPIO chip, which finding the chip '" + shown +
             "' by its label needs: add the udev rule the README gives "
             "(/etc/udev/rules.d/60-kavlo-gpio.rules), or name the chip gpiochipN";
    }
    if (chip == nullptr) return OpenFailure(failure);
    failure = EINVAL;
    unsigned count = Libgpiod.gpiod_chip_num_lines(chip);
    for (unsigned offset : lines.offsets) {
      if (offset >= count) {
        return "the GPIO chip '" + shown + "' has no line " + std::to_string(offset) + " (" +
               (count == 0 ? std::string("it has none")
                           : "its lines are 0 to " + std::to_string(count - 1)) +
               ")";
      }
    }
    unsigned outputOffsets[OutputCount];
    std::copy(lines.offsets, lines.offsets + OutputCount, outputOffsets);
    int levels[OutputCount];
    Levels(levels);
    gpiod_line_bulk_init(&outputs);
    if (Libgpiod.gpiod_chip_get_lines(chip, outputOffsets, OutputCount, &outputs) != 0 ||
        Libgpiod.gpiod_line_request_bulk_output(&outputs, Consumer, levels) != 0) {
      failure = errno;
      std::string held = failure == EBUSY ? HeldLine() : "";
      if (!held.empty()) return held;
      return "the lines " + OffsetsText(lines.offsets) + " of the GPIO chip '" + shown +
             "' cannot be had: " + std::strerror(failure);
    }
    status = Libgpiod.gpiod_chip_get_line(chip, lines.offsets[OutputCount]);
    if (status == nullptr || Libgpiod.gpiod_line_request_input(status, Consumer) != 0) {
      failure = errno;
      std::string held = failure == EBUSY ? HeldLine() : "";
      return !held.empty()
                 ? held
                 : "the line " + std::to_string(lines.offsets[OutputCount]) +
                       " of the GPIO chip '" + shown + "' cannot be had: " + std::strerror(failure);
    }
    due = MonotonicNanos() + holdNanos;
    return "";
  }

  bool Claim(PortRefusal& refusal) override {
    if (status != nullptr) return true;
    refusal.device = "gpio:" + shown;
    if (refused) {
      refusal.again = true;
      return false;
    }
    std::string reason = Request();
    if (reason.empty()) return true;
    CloseChip();
    refused = true;
    refusal.denied = failure == EACCES || failure == EPERM;
    refusal.message = reason;
    return false;
  }

  void ForgetRefusal() override { refused = false; }

  void CloseChip() {
    if (chip != nullptr) Libgpiod.gpiod_chip_close(chip);  // gives back every line requested on it
    chip = nullptr;
    status = nullptr;
  }

  void Release() override { CloseChip(); }

  // Each state of the pins is held its time before the next access, a sample among them.
  void Hold() {
    while (MonotonicNanos() < due) {
    }
  }
  void Held() { due = MonotonicNanos() + holdNanos; }

  // One call puts out a state of all six outputs (a state changes data lines alone or control
  // lines alone, as the sequence changes one register at a time); one call takes a sample.
  void Run(const PinState* states, size_t count, uint8_t* samples) override {
    if (RanUnclaimed(states, count, samples)) return;
    for (size_t i = 0; i < count; ++i) {
      const PinState& state = states[i];
      Hold();
      if (state.access == PinAccess::Sample) {
        int level = Libgpiod.gpiod_line_get_value(status);
        if (level < 0) {
          PortFailure("reading the GPIO line " + std::to_string(lines.offsets[OutputCount]) +
                      " of '" + shown + "' failed: " + std::strerror(errno));
        }
        *samples++ = level != 0 ? 0 : 1;  // status bit 7 is the inverse of the line's level
      } else {
        data = state.data;
        control = state.control;
        int levels[OutputCount];
        Levels(levels);
        if (Libgpiod.gpiod_line_set_value_bulk(&outputs, levels) != 0) {
          PortFailure("setting the GPIO lines of '" + shown + "' failed: " + std::strerror(errno));
        }
      }
      Held();
    }
  }
};

std::vector<std::unique_ptr<GpioPort>> Ports;

bool ReadOffset(std::string_view text, unsigned& offset) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), offset);
  return failure == std::errc{} && end == text.data() + text.size();
}

}  // namespace

bool ReadGpioLines(const std::string& text, GpioLines& lines, std::string& error) {
  static const char form[] =
      "gpio:CHIP:D0,D1,C0,C1,C2,C3,S7, the chip and seven line offsets of it";
  size_t colon = text.rfind(':');
  lines = GpioLines{};
  if (colon == std::string::npos || colon == 0) {
    error = "KAVLO_PORTS entry 'gpio:" + text + "': use " + form;
    return false;
  }
  lines.chip = text.substr(0, colon);
  std::string_view rest = std::string_view(text).substr(colon + 1);
  int count = 0;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    if (count == GpioLineCount || !ReadOffset(piece, lines.offsets[count])) {
      error = "KAVLO_PORTS entry 'gpio:" + text + "': use " + form;
      return false;
    }
    ++count;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count != GpioLineCount) {
    error = "KAVLO_PORTS entry 'gpio:" + text + "' names " + std::to_string(count) +
            " lines: use " + form;
    return false;
  }
  for (int i = 0; i < GpioLineCount; ++i) {
    for (int j = 0; j < i; ++j) {
      if (lines.offsets[i] != lines.offsets[j]) continue;
      error = "KAVLO_PORTS entry 'gpio:" + text + "' names line " +
              std::to_string(lines.offsets[i]) + " twice: the seven lines must differ";
      return false;
    }
  }
  return true;
}

PortBackend* MakeGpioPort(const GpioLines& lines, uint32_t holdNanos, std::string& device) {
  auto port = std::make_unique<GpioPort>();
  port->lines = lines;
  port->shown = lines.chip;
  port->holdNanos = holdNanos;
  // Known by the chip's path, however the entry named it, so that every name of one chip
  // reaches one record and one lock.
  device.clear();
  std::string missing;  // told when the port is claimed
  gpiod_chip* chip =
      LoadLibgpiod(missing) ? Libgpiod.gpiod_chip_open_lookup(lines.chip.c_str()) : nullptr;
  if (chip != nullptr) {
    device = std::string("gpio:/dev/") + Libgpiod.gpiod_chip_name(chip) + ":" +
             OffsetsText(lines.offsets);
    Libgpiod.gpiod_chip_close(chip);
  }
  Ports.push_back(std::move(port));
  return Ports.back().get();
}

// The library lists no chip when one of them may not be opened: the chips are then opened one
// by one, by number, each that is there listed, those the user may not open as such.
constexpr unsigned MostChipNumbers = 256;
std::vector<GpioChip> GpioChipsByNumber() {
  std::vector<GpioChip> chips;
  for (unsigned number = 0; number < MostChipNumbers; ++number) {
    gpiod_chip* chip = Libgpiod.gpiod_chip_open_by_number(number);
    if (chip == nullptr) {
      if (errno == EACCES || errno == EPERM) {
        chips.push_back({"gpiochip" + std::to_string(number), "", 0, true});
      }
      continue;
    }
    chips.push_back({Libgpiod.gpiod_chip_name(chip), Libgpiod.gpiod_chip_label(chip),
                     Libgpiod.gpiod_chip_num_lines(chip)});
    Libgpiod.gpiod_chip_close(chip);
  }
  return chips;
}

std::vector<GpioChip> FindGpioChips(std::string& trouble) {
  std::vector<GpioChip> chips;
  if (!LoadLibgpiod(trouble)) {
    std::fprintf(stderr, "kavlo: %s\n", trouble.c_str());
    trouble.clear();  // listed as none, as where there is no chip
    return chips;
  }
  gpiod_chip_iter* iter = Libgpiod.gpiod_chip_iter_new();
  if (iter == nullptr) {
    int error = errno;
    if (error == EACCES || error == EPERM) return GpioChipsByNumber();
    trouble = std::string("they cannot be listed: ") + std::strerror(error);
    return chips;
  }
  while (gpiod_chip* chip = Libgpiod.gpiod_chip_iter_next(iter)) {
    chips.push_back({Libgpiod.gpiod_chip_name(chip), Libgpiod.gpiod_chip_label(chip),
                     Libgpiod.gpiod_chip_num_lines(chip)});
  }
  Libgpiod.gpiod_chip_iter_free(iter);
  return chips;
}

}  // namespace kavlo
