#include "loaders/TextRecords.h"

#include <array>
#include <memory>

#include "loaders/HexText.h"
#include "loaders/ShowLoading.h"
#include "platform/base/Fatal.h"
#include "platform/dos/Console.h"
#include "platform/dos/Progress.h"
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
  uint8_t buffer[4096];
  size_t position = 0;
  size_t length = 0;
  uint64_t before = 0;  // bytes of the file ahead of the buffer
  bool ended = false;
  bool givenUp = false;     // the user gave up the wait for a pipe's data: the file ends here
  bool fatalErrors = true;  // a read error ends the program; else it ends the file

  uint64_t Offset() const { return before + position; }

  // The next byte without taking it, or -1 at the end.
  int Peek() {
    if (position == length && !ended) {
      before += length;
      position = 0;
      uint16_t code = ReadBlock(file, buffer, sizeof buffer, length);
      givenUp = code == ReadGivenUp;
      if (code != 0 && !givenUp && fatalErrors) FatalIoError(code);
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

// Reports the fault that stops the load: its message with a bell on the progress line.
static void FailTextLoad(TextLoad& load, const char* message) {
  if (!load.request.silent) WriteText(std::string(message) + "\a");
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

bool WriteRecordBytes(TextLoad& load, size_t first, uint32_t address, uint32_t mask, int count) {
  LoadMethodCode method = load.request.method;
  // Even or odd addresses only: every other field, from the first that the method takes.
  int step = method == AllBytes ? 1 : 2;
  int skip = method != AllBytes && (address & 1u) != (method == OddBytes ? 1u : 0u) ? 1 : 0;
  uint64_t place = PlaceOf(load, address + static_cast<uint32_t>(skip));
  // The start is reduced by the mask, the bytes after it go on from there in 32 bits.
  uint32_t w = static_cast<uint32_t>(place) & mask;
  bool overlapped = load.outcome.overlapping > 0;
  bool stored = true;
  for (int i = skip; i < count && stored; i += step, ++place, ++w) {
    NoteAddress(load.request, load.outcome, place);
    stored = StoreLoadedByte(load.request.target, load.fields[first + static_cast<size_t>(i)],
                             static_cast<EmulatorAddress>(w), load.outcome);
  }
  if (!overlapped && load.outcome.overlapping > 0) load.outcome.firstOverlapLine = load.lineNumber;
  if (!stored && load.outcome.emulatorLost) {
    load.outcome.failed = true;  // the face says why
  } else if (!stored) {
    FailTextLoad(load, VerifyFailureMessage + 1);
  }
  return stored;
}

// The progress line counts image bytes: its total is what the file's text so far says of the
// whole, the bytes written for the text read, scaled to the file's size.
static void EstimateProgressTotal(const LoadOutcome& outcome, uint64_t read, uint64_t size) {
  if (read == 0) return;
  SetProgressTotal(static_cast<uint64_t>(static_cast<double>(outcome.written) *
                                         static_cast<double>(size) / static_cast<double>(read)));
}

LoadOutcome LoadTextRecords(const LoadRequest& request, RecordHandler handler) {
  LoadOutcome outcome;
  outcome.reportsItself = true;
  auto owned = std::make_unique<TextFile>();  // 4 KiB of buffer: kept off the stack
  TextFile& text = *owned;
  outcome.result = static_cast<LoadResult>(OpenFileForReading(request.fileName, text.file));
  if (outcome.result != 0) return outcome;
  text.fatalErrors = !request.silent;  // a silent pass leaves the error to the load after it
  uint64_t size = FileSize(text.file);
  if (request.showProgress) StartProgress(0);
  ProgressPlace place = request.silent ? ProgressPlace{} : ShowLoading(request.progressText);
  TextLoad load{request, outcome};
  std::string line;
  line.reserve(LineLimit);
  while (!text.AtEnd() && !outcome.failed) {
    text.ReadLine(line);
    if (text.givenUp) break;  // a line cut short is no record
    ++load.lineNumber;
    if (line.size() > LineLimit) {
      RejectRecord(load);
    } else if (!line.empty()) {
      handler(line, load);
    }
    if (request.showProgress && load.lineNumber % 16 == 1) {
      EstimateProgressTotal(outcome, text.Offset(), size);
    }
    AdvanceProgress(outcome.written);
  }
  // The bytes written last are read back at the end on a port that batches.
  if (VerifyMismatchAt mismatch; !FinishStores(request.target, mismatch) && !outcome.failed) {
    NoteStoreFailure(request.target, mismatch, outcome);
    if (!outcome.emulatorLost) FailTextLoad(load, VerifyFailureMessage + 1);
    outcome.failed = true;
  }
  EndProgress();
  if (text.givenUp) outcome.result = LoadGivenUp;
  if (uint16_t code = CloseFile(text.file); code != 0) FatalIoError(code);
  if (request.silent) return outcome;
  GoToXY(place.column, place.row);
  TextAttr &= 0x7F;
  std::string steady = request.progressText;
  WriteText(outcome.failed || text.givenUp ? steady : steady + "  complete       ");
  EndLine();
  WriteChar(7);
  EndLine();
  return outcome;
}

}  // namespace kavlo
