#include "loaders/TextRecords.h"

#include <algorithm>
#include <array>
#include <memory>

#include "loaders/HexText.h"
#include "platform/files/Files.h"

namespace kavlo {

namespace {

// The characters that end a line (CR, LF) or the text (Ctrl-Z).
constexpr auto EndsText = [] {
  std::array<bool, 256> ends{};
  ends[10] = ends[13] = ends[26] = true;
  return ends;
}();

// The longest line taken, well beyond the 521 characters of the longest record: a longer line is
// no record, and the load stops at it without reading the rest of it, which may never end.
constexpr size_t LineLimit = 4096;

// Reads a text file line by line. A line ends at CR, at LF or at a pair of them, CR LF or LF CR
// (one line end, as the messages count lines); a Ctrl-Z or the end of the file ends the file.
struct TextFile {
  ByteFile file;
  uint8_t buffer[64 * 1024];
  size_t position = 0;
  size_t length = 0;
  uint64_t before = 0;  // bytes of the file ahead of the buffer
  bool ended = false;
  bool givenUp = false;    // the user gave up the wait for a pipe's data: the file ends here
  uint16_t readError = 0;  // a read failed: the file ends here

  uint64_t Offset() const { return before + position; }

  // The next byte without taking it, or -1 at the end.
  int Peek() {
    if (position == length && !ended) {
      before += length;
      position = 0;
      uint16_t code = ReadBlock(file, buffer, sizeof buffer, length);
      givenUp = code == ReadGivenUp;
      if (code != 0 && !givenUp) readError = code;
      if (length == 0 || code != 0) ended = true;
    }
    if (ended) return -1;
    return buffer[position];
  }

  bool AtEnd() {
    int c = Peek();
    return c < 0 || c == 26;
  }

  // The next line, without its end; once it holds more than LineLimit characters, the rest of it
  // is left unread.
  void ReadLine(std::string& line) {
    line.clear();
    while (line.size() <= LineLimit) {
      int c = Peek();
      if (c < 0 || c == 26) return;
      if (c == 13 || c == 10) {
        ++position;
        if (Peek() == (c == 13 ? 10 : 13)) ++position;
        return;
      }
      // The run of ordinary characters up to the next line end, Ctrl-Z or the buffer's end.
      size_t end = position;
      while (end < length && !EndsText[buffer[end]]) ++end;
      size_t room = LineLimit + 1 - line.size();
      line.append(reinterpret_cast<const char*>(buffer + position),
                  end - position < room ? end - position : room);
      position = end;
    }
  }
};

}  // namespace

std::string_view TakeField(std::string_view& line, size_t width) {
  std::string_view field = line.substr(0, width);
  line.remove_prefix(field.size());
  return field;
}

uint16_t TakeHexField(std::string_view& line, size_t width) {
  return ParseHexWord(TakeField(line, width));
}

// The fault that stops the reading of the file; the load that runs the plan reports it.
static void FailTextLoad(TextLoad& load, const char* message) {
  load.outcome.failed = true;
  load.outcome.failure = message;
  load.outcome.failureLine = load.lineNumber;
}

void RejectRecord(TextLoad& load) {
  FailTextLoad(load, "Invalid file type");
}

bool DecodeRecord(std::string_view text, unsigned extraBytes, uint8_t sum, TextLoad& load) {
  size_t total = (ParseHexWord(text.substr(0, 2)) & 0xFFu) + extraBytes;
  load.fields.resize(total);
  ParseHexFields(text, load.fields.data(), total);
  if (!load.request.checksums) return true;
  const char* fault = nullptr;
  if (text.size() < 2 * total) {
    fault = "Checksum missing in line ";
  } else {
    unsigned added = 0;
    for (size_t i = 0; i < total; ++i) added += load.fields[i];
    if (static_cast<uint8_t>(added) != sum) fault = "Checksum error in line ";
  }
  if (fault == nullptr) return true;
  FailTextLoad(load, (fault + std::to_string(load.lineNumber)).c_str());
  return false;
}

bool TakeBase(TextLoad& load, uint32_t& address, bool hasData) {
  if (address >= load.request.base) {
    address -= load.request.base;
    return true;
  }
  if (hasData)
    FailTextLoad(load,
                 ("Address below the base in line " + std::to_string(load.lineNumber)).c_str());
  return false;
}

uint64_t PlaceOf(const TextLoad& load, uint32_t address) {
  uint32_t half = load.request.method == AllBytes ? address : address >> 1;
  return static_cast<uint64_t>(half) + static_cast<uint32_t>(load.request.offset);
}

void PlanRecordBytes(TextLoad& load, size_t first, uint32_t address, uint32_t mask, int count) {
  LoadMethodCode method = load.request.method;
  // Even or odd addresses only: every other field, from the first that the method takes.
  int step = method == AllBytes ? 1 : 2;
  int skip = method != AllBytes && (address & 1u) != (method == OddBytes ? 1u : 0u) ? 1 : 0;
  if (skip >= count) return;
  RecordPlan& plan = load.plan;
  uint64_t place = PlaceOf(load, address + static_cast<uint32_t>(skip));
  auto taken = static_cast<uint16_t>((count - skip + step - 1) / step);
  size_t at = plan.bytes.size();
  plan.bytes.resize(at + taken);
  uint8_t* out = plan.bytes.data() + at;
  for (int i = skip; i < count; i += step) *out++ = load.fields[first + static_cast<size_t>(i)];
  plan.highestPlace = std::max(plan.highestPlace, place + taken - 1);
  // A line that goes on where the run before it ends, as long as its lines, joins it.
  if (!plan.runs.empty()) {
    PlannedRun& run = plan.runs.back();
    if (run.count == taken && run.mask == mask && run.firstLine + run.lines == load.lineNumber &&
        run.place + uint64_t{run.lines} * run.count == place &&
        run.refreshedBefore == load.outcome.refresh) {
      ++run.lines;
      return;
    }
  }
  plan.runs.push_back({.place = place,
                       .mask = mask,
                       .firstLine = load.lineNumber,
                       .lines = 1,
                       .count = taken,
                       .refreshedBefore = load.outcome.refresh});
}

struct PlanReading {
  TextFile text;
  TextLoad load;
  std::string line;

  explicit PlanReading(RecordPlan& plan) : load{plan.request, plan.outcome, plan} {
    line.reserve(LineLimit);
  }
};

RecordPlan::RecordPlan() = default;
RecordPlan::~RecordPlan() {
  if (reading) CloseFile(reading->text.file);
}

// Plans lines until the file or the plan's limit ends; at the end of the file, how it ended.
static void PlanPart(RecordPlan& plan) {
  PlanReading& reading = *plan.reading;
  TextFile& text = reading.text;
  while (!text.AtEnd() && !plan.outcome.failed) {
    if (plan.bytes.size() + plan.runs.size() * sizeof(PlannedRun) >= plan.request.planLimit) {
      return;
    }
    text.ReadLine(reading.line);
    if (text.givenUp) break;  // a line cut short is no record
    ++reading.load.lineNumber;
    if (reading.line.size() > LineLimit) {
      RejectRecord(reading.load);
    } else if (!reading.line.empty()) {
      plan.handler(reading.line, reading.load);
    }
  }
  plan.givenUp = text.givenUp;
  plan.readError = text.readError;
  plan.closeError = CloseFile(text.file);
  plan.reading.reset();
}

void PlanTextRecords(const LoadRequest& request, RecordHandler handler, RecordPlan& plan) {
  plan.handler = handler;
  plan.request = request;
  plan.request.plan = nullptr;
  // 64 KiB of read buffer, not cleared: only what a read put there is looked at.
  plan.reading = std::make_unique<PlanReading>(plan);
  TextFile& text = plan.reading->text;
  plan.outcome.result = static_cast<LoadResult>(OpenFileForReading(request.fileName, text.file));
  if (plan.outcome.result != 0) {
    plan.reading.reset();
    return;
  }
  // Room for what the text can hold at most, taken from the memory only as it fills.
  plan.bytes.reserve(
      static_cast<size_t>(std::min<uint64_t>(FileSize(text.file) / 2, request.planLimit)));
  PlanPart(plan);
}

bool PlanMore(RecordPlan& plan) {
  if (!plan.reading) return false;
  plan.runs.clear();
  plan.bytes.clear();
  plan.highestPlace = 0;
  plan.fromStart = false;
  PlanPart(plan);
  return true;
}

LoadOutcome LoadTextRecords(const LoadRequest& request, RecordHandler handler) {
  if (request.plan != nullptr && PlanServes(*request.plan, handler, request)) {
    return RunRecordPlan(*request.plan, request);
  }
  RecordPlan plan;
  PlanTextRecords(request, handler, plan);
  return RunRecordPlan(plan, request);
}

}  // namespace kavlo
