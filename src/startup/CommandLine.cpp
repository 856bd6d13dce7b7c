#include "startup/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "link/EmulatorTurn.h"
#include "link/PortSet.h"
#include "link/RecordKeeping.h"
#include "loaders/FileFormats.h"
#include "loaders/HexText.h"
#include "loaders/LoadFit.h"
#include "loaders/OutcomeText.h"
#include "loaders/Settings.h"
#include "platform/base/ByteCount.h"
#include "platform/base/Crc32.h"
#include "platform/base/Fatal.h"
#include "platform/base/Formatted.h"
#include "platform/base/GivenUpWord.h"
#include "platform/dos/Bios.h"
#include "platform/dos/Console.h"
#include "platform/dos/Progress.h"
#include "platform/files/FileHead.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/ports/Ports.h"
#include "platform/ports/RecordFile.h"
#include "screen/KeyInput.h"
#include "startup/EmulatorWait.h"
#include "startup/LoadMap.h"
#include "startup/LongOptions.h"
#include "startup/Watch.h"

namespace kavlo {

namespace {

constexpr int UsageError = 2;
constexpr int StoppedPartWay = 255;
constexpr size_t ShownDifferences = 8;

// The records a file given without -b, -h or -s loads as, and what chose them where its name
// alone does not say them.
enum class FormatChoice { Named, Content, NameOnly };
struct FormatFound {
  const FileFormat* format = nullptr;
  FormatChoice choice = FormatChoice::Named;
};

struct CommandLine {
  std::string fileName;
  int32_t offset = 0;
  bool offsetGiven = false;
  uint32_t base = 0;
  CommandLineRequest request;
  bool formatGiven = false;  // -b, -h or -s
  // Given without them, the records the file's content or name says: the format it loads as.
  FormatFound readAs;
  int port = 1;                // LPT1..LPT3, as -1, -2 or -3 chose
  bool streamTooLong = false;  // the stream to load held more than a load can
};

// The option letters besides the file formats' own.
struct ShortOption {
  char letter;
  void (*apply)(CommandLine& line);
  const char* synopsis;
  const char* summary;
};

constexpr ShortOption ShortOptions[] = {
    {'E', [](CommandLine&) { LoadMethod = EvenBytes; }, "-e",
     "even file positions or addresses only, to OFFSET + n/2"},
    {'O', [](CommandLine&) { LoadMethod = OddBytes; }, "-o",
     "odd file positions or addresses only, to OFFSET + n/2"},
    {'V', [](CommandLine&) { VerifyWrites = true; }, "-v", "read every byte back while loading"},
    {'1', [](CommandLine& line) { line.port = 1; }, "-1", "LPT1 (the default)"},
    {'2', [](CommandLine& line) { line.port = 2; }, "-2", "LPT2"},
    {'3', [](CommandLine& line) { line.port = 3; }, "-3", "LPT3"},
};

const ShortOption* FindShortOption(char letter) {
  for (const ShortOption& option : ShortOptions) {
    if (option.letter == letter) return &option;
  }
  return nullptr;
}

char OptionLetterOf(char typed) {
  return static_cast<char>(UpperCaseKey(static_cast<uint8_t>(typed)));
}

bool IsOptionLetter(char typed) {
  char letter = OptionLetterOf(typed);
  return FindFileFormat(letter) != nullptr || FindShortOption(letter) != nullptr;
}

// An option letter: a file format's sets FileType, the others their setting.
void ApplyOptionLetter(char typed, CommandLine& line) {
  char letter = OptionLetterOf(typed);
  if (FindFileFormat(letter) != nullptr) {
    FileType = letter;
    line.formatGiven = true;
  } else if (const ShortOption* option = FindShortOption(letter)) {
    option->apply(line);
  }
}

// The listed long option a word of one dash spells, case aside ("-compare", "-BASE=E000").
const LongOption* LongOptionSpelled(std::string_view word) {
  std::string_view name = LongOptionName(word.substr(1));
  for (const LongOption& option : LongOptions) {
    if (option.synopsis != nullptr && name.size() == std::string_view(option.name).size() &&
        std::ranges::equal(name, std::string_view(option.name), {}, OptionLetterOf,
                           OptionLetterOf)) {
      return &option;
    }
  }
  return nullptr;
}

std::string UnknownOption(std::string_view word) {
  return "unknown option '" + std::string(word) + "' (kavlo --help lists them)";
}

// A word of one dash that is no spelling of its option letter, what refuses it, and the words
// meant where they can be told: a long option written with one dash, a letter that is no option
// ("?" aside, which is passed over), and letters run together. Any other word is its second
// character ("-hex", "-verify").
struct WordMistake {
  bool (*is)(std::string_view word);
  std::string (*refusal)(std::string_view word);
  std::string (*meant)(std::string_view word);  // nullptr: not to be told
};

std::string LettersApart(std::string_view word) {
  std::string apart;
  for (char letter : word.substr(1)) apart.append(apart.empty() ? "-" : " -").push_back(letter);
  return apart;
}

constexpr WordMistake WordMistakes[] = {
    {[](std::string_view word) { return LongOptionSpelled(word) != nullptr; },
     [](std::string_view word) {
       return "unknown option '" + std::string(word) + "'; did you mean --" +
              LongOptionSpelled(word)->name + "?";
     },
     [](std::string_view word) {
       std::string_view value = word.substr(std::min(word.find('='), word.size()));
       return std::string("--").append(LongOptionSpelled(word)->name).append(value);
     }},
    {[](std::string_view word) { return word[1] != '?' && !IsOptionLetter(word[1]); },
     UnknownOption, nullptr},
    {[](std::string_view word) {
       return word.size() > 2 && std::ranges::all_of(word.substr(1), IsOptionLetter);
     },
     [](std::string_view word) { return "write the options apart: " + LettersApart(word); },
     LettersApart},
};

const WordMistake* MistakeIn(std::string_view word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return nullptr;
  for (const WordMistake& mistake : WordMistakes) {
    if (mistake.is(word)) return &mistake;
  }
  return nullptr;
}

// A word as it was meant, where a mistake in it can be told ("-compare" is "--compare").
std::string MeantWord(const std::string& word) {
  const WordMistake* mistake = MistakeIn(word);
  return mistake != nullptr && mistake->meant != nullptr ? mistake->meant(word) : word;
}

// A word of one dash and more: its letter applied, or false with the refusal.
bool ReadOptionWord(std::string_view word, CommandLine& line, std::string& error) {
  if (const WordMistake* mistake = MistakeIn(word)) {
    error = mistake->refusal(word);
    return false;
  }
  ApplyOptionLetter(word[1], line);
  return true;
}

// A long option and the arguments it takes, from arguments[i] on ("--base E000" or
// "--base=E000"); i is left on its last one.
bool ReadLongOption(const std::vector<std::string>& arguments, size_t& i, CommandLine& line,
                    std::string& error) {
  const std::string& word = arguments[i];
  const LongOption* option = FindLongOption(LongOptionName(word.substr(2)));
  if (option == nullptr) {
    error = UnknownOption(word);
    return false;
  }
  std::vector<std::string> values;
  if (size_t equals = word.find('='); equals != std::string::npos) {
    if (option->argumentCount == 0) {
      error = "--" + std::string(option->name) + " takes no value: '" + word + "'";
      return false;
    }
    values.push_back(word.substr(equals + 1));
  }
  size_t more = static_cast<size_t>(option->argumentCount) - values.size();
  if (arguments.size() - i - 1 < more) {
    error = std::string("missing arguments: ") + option->synopsis;
    return false;
  }
  values.insert(values.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i + 1),
                arguments.begin() + static_cast<std::ptrdiff_t>(i + 1 + more));
  i += more;
  return option->apply == nullptr || option->apply(line.request, values, error);
}

// The hex digits of a number given on the command line, "0x" or "0X" before them allowed; empty
// when it holds anything else, which is refused rather than read as digits of some value.
std::string_view HexDigitsOf(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  return std::ranges::all_of(text, IsHexDigit) ? text : std::string_view();
}

// An offset: only the first five digits count.
bool ReadOffset(const std::string& text, int32_t& offset, std::string& error) {
  std::string_view digits = HexDigitsOf(text);
  if (digits.empty()) {
    error = "offset '" + text + "' is no hex number (digits 0-9 and A-F, 0x before them or not)";
    return false;
  }
  offset = static_cast<int32_t>(ParseHexLong(digits.substr(0, 5)));
  return true;
}

// --base ADDR: up to eight hex digits, the record addresses reaching 32 bits; records only.
bool ReadBase(const std::string& text, uint32_t& base, std::string& error) {
  std::string_view digits = HexDigitsOf(text);
  if (digits.empty() || digits.size() > 8) {
    error = "--base ADDR: '" + text + "' is no address of one to eight hex digits";
    return false;
  }
  if (FileType == BinaryFileType) {
    error = "--base ADDR: it moves the addresses of records, -h or -s";
    return false;
  }
  base = ParseHexLong(digits);
  return true;
}

// A file given without -b, -h or -s loads as the records it plainly holds, or else as those its
// name says (a damaged line then fails as the loader tells it, never loads as raw text):
// FileType becomes theirs. No format, and FileType as it was, when neither says records or
// FileType is records already.
FormatFound TakeFormatOfFile(const std::string& fileName) {
  if (FileType != BinaryFileType) return {};
  const FileFormat* named = FormatOfFileName(fileName);
  FileHead head = ReadPlainFileHead(fileName, FormatLookLimit);
  const FileFormat* content = FormatOfText(head.bytes, head.whole);
  FormatFound found;
  if (content != nullptr) {
    found = {content, content == named ? FormatChoice::Named : FormatChoice::Content};
  } else if (named != nullptr) {
    // Only a file with bytes in it can hold what its name does not say.
    found = {named, head.bytes.empty() ? FormatChoice::Named : FormatChoice::NameOnly};
  }
  if (found.format != nullptr) FileType = found.format->letter;
  return found;
}

// How a note names the file of a load: "-" is standard input.
std::string NamedInNote(const std::string& fileName) {
  return fileName == "-" ? "standard input" : fileName;
}

// One note where the name of a file loaded as records does not say what it holds: a fact, with
// the option that loads it otherwise.
void NoteFormatFound(const std::string& fileName, const FormatFound& found) {
  if (found.format == nullptr || found.choice == FormatChoice::Named) return;
  if (found.choice == FormatChoice::Content) {
    std::fprintf(stderr,
                 "kavlo: %s holds %s and is loaded as such; -b loads its text as raw bytes\n",
                 NamedInNote(fileName).c_str(), found.format->records);
  } else {
    std::fprintf(stderr,
                 "kavlo: %s does not read as records; it is loaded as %s for its name, and -b "
                 "loads it as raw bytes\n",
                 NamedInNote(fileName).c_str(), found.format->name);
  }
}

// A watch looks again before each reload until the file has been records once (it may be
// missing or empty at first), and keeps their format from then on: a file caught half written
// never loads as raw bytes. Quiet, it says nothing of it.
void TellFormatOfFile(const std::string& fileName) {
  NoteFormatFound(fileName, TakeFormatOfFile(fileName));
}
void TakeFormatQuietly(const std::string& fileName) {
  TakeFormatOfFile(fileName);
}

// Standard input, a pipe or a FIFO is read to its end first, before the emulator is taken: no
// wait for its writer or its data holds up another kavlo, and its content tells its format as a
// file's does.
void ReadStreamOfLoad(CommandLine& line) {
  uint16_t code = ReadStreamAhead(line.fileName, StreamLimit);
  line.streamTooLong = code == StreamTooLong;
  if (code != 0 && code != StreamTooLong) FatalIoError(code);
}

// Every argument after the file name, left to right: long options, option words (a letter,
// spelled as its word's second character) and hex offsets.
bool ReadWords(const std::vector<std::string>& arguments, CommandLine& line, std::string& error) {
  line.fileName = arguments[0];  // whole: the system refuses a name too long
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].rfind("--", 0) == 0) {
      if (!ReadLongOption(arguments, i, line, error)) return false;
      continue;
    }
    const std::string& word = arguments[i];
    if (word.empty() || word[0] != '-') {
      if (!ReadOffset(word, line.offset, error)) return false;
      line.offsetGiven = true;
    } else if (word.size() >= 2 && !ReadOptionWord(word, line, error)) {
      return false;
    }
  }
  return true;
}

// The words, then what the file holds: a stream is read ahead, and the format taken from its
// content or name.
bool ReadArguments(const std::vector<std::string>& arguments, CommandLine& line,
                   std::string& error) {
  if (!ReadWords(arguments, line, error)) return false;
  // A save writes the file: what it holds now does not matter.
  if (line.request.action != CommandLineAction::Save) {
    // A watch reads it once it watches: a FIFO's writer then tells it of the next change.
    if (!line.request.watch) ReadStreamOfLoad(line);
    if (!line.formatGiven) line.readAs = TakeFormatOfFile(line.fileName);
  }
  // Once FileType is known: a base moves record addresses only.
  return line.request.base.empty() || ReadBase(line.request.base, line.base, error);
}

// Where among the arguments after the first the file name stands: the first that names a file,
// or else the first that can be no offset, option word or value of a long option; 0 for none.
size_t FileNameAmong(const std::vector<std::string>& arguments) {
  size_t other = 0;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.starts_with("--")) {
      i += ValuesAfter(word);
    } else if (word.size() < 2 || word[0] != '-') {
      if (PathExists(word)) return i;
      if (other == 0 && HexDigitsOf(word).empty()) other = i;
    }
  }
  return other;
}

// A --save address: one to five hex digits, 0x before them or not; an end above the top is
// lowered to it.
bool ReadSaveAddress(const std::string& text, EmulatorAddress& address) {
  std::string_view digits = HexDigitsOf(text);
  if (digits.empty() || digits.size() > 5) return false;
  address = static_cast<EmulatorAddress>(ParseHexLong(digits));
  return true;
}

struct SaveRange {
  EmulatorAddress start = 0, end = 0;
  // Where the bytes go when the file names a standard descriptor, or why they cannot.
  ByteFile standardStream;
  uint16_t streamCode = 0;
};

// The range of a save and where it goes, without taking a standard descriptor yet.
bool CheckSaveRange(const CommandLine& line, SaveRange& range, std::string& error) {
  // They place the bytes of a load; a save writes the range as the emulator holds it.
  if (line.offsetGiven || LoadMethod != AllBytes) {
    error = "--save START END writes the range as it stands: no OFFSET, -e or -o with it";
    return false;
  }
  if (!ReadSaveAddress(line.request.saveStart, range.start) ||
      !ReadSaveAddress(line.request.saveEnd, range.end)) {
    error = "--save START END: addresses of one to five hex digits, 0x before them or not";
    return false;
  }
  if (range.start > TopAddress) {
    error = "--save START END: START above 1FFFF";
    return false;
  }
  range.end = std::min(range.end, TopAddress);
  if (range.start > range.end) {
    error = "--save START END: START above END";
    return false;
  }
  static const char* const StreamNames[] = {"standard input", "standard output", "standard error"};
  // The files the emulator's own state lives in: a save into the memory file would lose the rest
  // of emulator memory, and a record replaced would no longer tell what its emulator holds.
  static const struct {
    bool (*is)(const std::string& path);
    const char* refusal;
  } Kept[] = {{IsSimulatedMemoryFile, " is the simulated emulator's memory: not saved"},
              {IsRecordFileAt, " is an emulator's record: not saved"}};
  int descriptor = StandardDescriptorNamed(line.fileName);
  std::string path =
      descriptor >= 0 ? "/proc/self/fd/" + std::to_string(descriptor) : line.fileName;
  for (const auto& kept : Kept) {
    if (kept.is(path)) {
      error =
          (descriptor >= 0 ? StreamNames[descriptor] : "'" + line.fileName + "'") + kept.refusal;
      return false;
    }
  }
  return true;
}

bool CheckSaveRequest(const CommandLine& line, SaveRange& range, std::string& error) {
  if (!CheckSaveRange(line, range, error)) return false;
  int descriptor = StandardDescriptorNamed(line.fileName);
  if (descriptor < 0) return true;
  // The bytes go into the open descriptor, never replace the file behind it; from here on the
  // console's lines go to stderr when it is stdout, which then carries the saved bytes alone.
  range.streamCode = TakeStandardDescriptor(descriptor, range.standardStream);
  if (range.streamCode == 0 && descriptor == 1) SetupConsole(ConsoleFace::Line);
  return true;
}

// A map shows what a load or a compare goes through; a save loads nothing.
bool CheckMapRequest(const CommandLine& line, std::string& error) {
  if (line.request.action != CommandLineAction::Save) return true;
  error = "--map shows where a load goes: not with --save";
  return false;
}

// Standard input has no changes to watch for.
bool CheckWatchRequest(const CommandLine& line, std::string& error) {
  if (!IsStandardStreamName(line.fileName)) return true;
  error = "--watch needs a file to watch, not standard input";
  return false;
}

// Whether a command of these arguments, the file name first, would be taken rather than refused
// as a usage error. It reads the file's head, as the command does, but neither a stream nor a
// descriptor, and leaves the settings as they were.
bool CommandTaken(const std::vector<std::string>& arguments) {
  char type = FileType;
  LoadMethodCode method = LoadMethod;
  bool verify = VerifyWrites, ignore = IgnoreChecksums;
  CommandLine line;
  SaveRange range;
  std::string error;
  bool taken = ReadWords(arguments, line, error);
  bool save = line.request.action == CommandLineAction::Save;
  if (taken && !save && !line.formatGiven) TakeFormatOfFile(line.fileName);
  taken = taken && (line.request.base.empty() || ReadBase(line.request.base, line.base, error)) &&
          (!save || CheckSaveRange(line, range, error)) &&
          (!line.request.watch || CheckWatchRequest(line, error)) &&
          (!line.request.map || CheckMapRequest(line, error));
  FileType = type;
  LoadMethod = method;
  VerifyWrites = verify;
  IgnoreChecksums = ignore;
  return taken;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at <= text.size();) {
    size_t blank = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// The command the arguments were meant as, the file first: each word after it as it stands, or
// as meant ("-hv" as "-h -v"), or left out where the command would refuse either; a value after
// a letter that is no option goes with it ("-P 2"). The words left out are added to left.
std::vector<std::string> MeantCommand(const std::vector<std::string>& arguments, size_t file,
                                      std::vector<std::string>& left) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (file == 0 || i != file) rest.push_back(arguments[i]);
  }
  std::vector<std::string> command = {file == 0 ? "FILE" : arguments[file]};
  for (size_t i = 0; i < rest.size(); ++i) {
    size_t count = rest[i].starts_with("--") ? 1 + ValuesAfter(rest[i]) : 1;
    std::vector<std::string> unit(
        rest.begin() + static_cast<std::ptrdiff_t>(i),
        rest.begin() + static_cast<std::ptrdiff_t>(std::min(i + count, rest.size())));
    i += unit.size() - 1;
    bool taken = false;
    for (const std::vector<std::string>& words : {unit, WordsOf(MeantWord(unit[0]))}) {
      std::vector<std::string> tried = command;
      tried.insert(tried.end(), words.begin(), words.end());
      if (CommandTaken(tried)) {
        command = tried;
        taken = true;
        break;
      }
    }
    if (taken) continue;
    left.insert(left.end(), unit.begin(), unit.end());
    const std::string& word = unit[0];
    bool letter = word.size() >= 2 && word[0] == '-' && word[1] != '-';
    if (letter && i + 1 < rest.size() && !rest[i + 1].starts_with("-") &&
        !PathExists(rest[i + 1])) {
      left.push_back(rest[++i]);
    }
  }
  return command;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text.append(text.empty() ? "" : " ").append(word);
  return text;
}

// "kavlo -h main.ihx" names a file "-h", and "kavlo 0x100 main.ihx" a file "0x100". Where there
// is none, one line on stderr says that the file name comes first, with a command that is taken
// as it stands: the arguments in that order, the words as meant ("-hv" as "-h -v"), and what it
// would refuse left out and named; without a file among them it shows FILE and
// names --help. An offset first is hinted at only with a file among them, a question after one
// dash ("-help") as the question. True when it was given.
bool HintFileNameFirst(const std::vector<std::string>& arguments) {
  const std::string& first = arguments[0];
  bool option = first.size() >= 2 && first[0] == '-';
  if ((!option && HexDigitsOf(first).empty()) || PathExists(first)) return false;
  const LongOption* spelled = option ? LongOptionSpelled(first) : nullptr;
  if (spelled != nullptr && spelled->answer != nullptr) {
    std::fprintf(stderr, "kavlo: there is no file '%s'; did you mean --%s?\n", first.c_str(),
                 spelled->name);
    return true;
  }
  size_t file = FileNameAmong(arguments);
  if (file == 0 && !option) return false;
  std::vector<std::string> left;
  std::string order = Joined(MeantCommand(arguments, file, left));
  std::string without;
  if (!left.empty()) {
    without = "; left out, as kavlo refuses " + std::string(left.size() > 1 ? "them" : "it") +
              " there: " + Joined(left);
  }
  std::fprintf(stderr,
               "kavlo: there is no file '%s': the file name comes first, as in kavlo %s%s%s\n",
               first.c_str(), order.c_str(), without.c_str(),
               file == 0 ? "; kavlo --help lists the options" : "");
  return true;
}

// The range and its figures as EPROM programmers show them: the 16-bit sum of its bytes and
// their CRC-32.
void ShowRangeFigures(uint32_t start, const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  std::string text = Formatted("  Sum %04X  CRC-32 %08X", sum & 0xFFFFu, Crc32(bytes, count));
  auto end = static_cast<EmulatorAddress>(start + count - 1);
  WriteLine(" Range " + HexAddress(static_cast<EmulatorAddress>(start), '0') + "-" +
            HexAddress(end, '0') + text);
}

// Addresses read back at once: long runs for a port that batches them, and a progress line that
// still moves.
constexpr size_t ReadChunk = 4096;

// The addresses image holds from low to high, read from the emulator with the progress line; the
// gaps between them are not read and stand as FF, as an erased EPROM has them.
std::vector<uint8_t> ReadLoadedAddresses(const LoadImage& image, uint32_t low, uint32_t high) {
  std::vector<uint8_t> bytes(high - low + 1, 0xFF);
  StartProgress(static_cast<uint32_t>(image.loaded.count()));
  std::vector<EmulatorAddress> addresses;
  std::vector<uint8_t> held(ReadChunk);
  uint32_t done = 0;
  for (uint32_t a = low; a <= high; ++a) {
    if (image.loaded.test(a)) addresses.push_back(static_cast<EmulatorAddress>(a));
    if (addresses.size() < ReadChunk && a < high) continue;
    ReadEmulatorBytes(addresses.data(), addresses.size(), held.data());
    for (size_t i = 0; i < addresses.size(); ++i) bytes[addresses[i] - low] = held[i];
    done += static_cast<uint32_t>(addresses.size());
    addresses.clear();
    AdvanceProgress(done);
  }
  EndProgress();
  return bytes;
}

// Emulator memory from low to high, read with the progress line.
std::vector<uint8_t> ReadEmulatorRange(uint32_t low, uint32_t high) {
  std::vector<uint8_t> bytes(high - low + 1);
  StartProgress(static_cast<uint32_t>(bytes.size()));
  for (size_t done = 0; done < bytes.size(); done += ReadChunk) {
    size_t count = std::min(ReadChunk, bytes.size() - done);
    ReadEmulatorBlock(static_cast<EmulatorAddress>(low + done), count, bytes.data() + done);
    AdvanceProgress(done + count);
  }
  EndProgress();
  return bytes;
}

// How a command ended: its exit status and, when it failed, the cause a --quiet run reports
// (without a leading blank).
struct Ending {
  int status = 0;
  std::string failure;
};

// The exit status of a load: 0 complete, the I/O code of a failed open, 255 when it stopped part
// way.
Ending EndingOfLoad(const LoadOutcome& outcome) {
  if (outcome.result == 0 && !outcome.failed) return {};
  if (outcome.result != 0 && outcome.result != VerifyMismatch) {
    return {outcome.result, FileErrorCause(outcome.result)};
  }
  // A byte read back differently: where, and what it held.
  if (outcome.mismatch) return {StoppedPartWay, MismatchText(*outcome.mismatch)};
  return {StoppedPartWay, outcome.failure};
}

// The lines a run asks for beside the outcome (the map): on stdout even when it is quiet.
void WriteAskedLine(const CommandLine& line, const std::string& text) {
  if (line.request.quiet) {
    std::printf("%s\n", text.c_str());
  } else {
    WriteLine(text);
  }
}

// The map of where a load of the file wrote (or a compare read), once the file was opened; for
// an update (sent given), what it sent apart from what the emulator held already.
void ShowLoadMap(const CommandLine& line, const LoadOutcome& outcome, const char* verb,
                 const WrittenAddresses* sent = nullptr) {
  if (!line.request.map || outcome.emulatorLost ||
      (outcome.result != 0 && outcome.result != VerifyMismatch)) {
    return;
  }
  std::vector<std::string> lines =
      sent == nullptr ? LoadMapLines(outcome.touched, verb)
                      : UpdateMapLines(outcome.touched & *sent, outcome.touched & ~*sent);
  for (const std::string& text : lines) WriteAskedLine(line, text);
}

// What the outcome's lines leave out, one line each on stderr after them: bytes that ran past the
// top of memory, and where a byte read back differently. A quiet run says neither: its failure
// line gives the mismatch.
void ReportDetails(const LoadOutcome& outcome, bool quiet) {
  if (quiet) return;
  std::string wrap = WrapText(outcome);
  bool mismatch = outcome.mismatch.has_value();
  if (wrap.empty() && !mismatch) return;
  FlushConsole(true);
  if (!wrap.empty()) std::fprintf(stderr, "kavlo: %s\n", wrap.c_str());
  if (mismatch) std::fprintf(stderr, "kavlo: %s\n", MismatchText(*outcome.mismatch).c_str());
}

// The load and its outcome line; the loader's own text stands on the line before it.
LoadOutcome LoadFileAndReport(LoadRequest request, bool quiet) {
  request.showProgress = true;
  LoadOutcome outcome = CurrentFileFormat().load(request);
  CheckMemoryFiles();  // no outcome for writes that went into a memory file no longer in use
  bool opened = outcome.result == 0 || outcome.result == VerifyMismatch;
  if (!opened) {
    ShowFileError(outcome.result);
  } else if (!outcome.reportsItself && !outcome.emulatorLost) {
    if (outcome.result == VerifyMismatch) {
      WriteText(outcome.failure + "\a");
    } else {
      WriteLine("  Complete");
    }
  }
  if (!outcome.reportsItself) EndLine();
  ReportDetails(outcome, quiet);
  return outcome;
}

// After an update, on stderr: the emulator found changed behind the record, or no record kept.
void NoteRecordFinding() {
  ProbeFinding probe = KeepingProbe();
  if (probe.differs) {
    std::fprintf(stderr,
                 "kavlo: the emulator no longer holds what kavlo wrote there (at %s it holds %s, "
                 "not %s): the record is dropped and the file loaded whole\n",
                 HexAddress(static_cast<EmulatorAddress>(probe.address), '0').c_str(),
                 HexByte(probe.held).c_str(), HexByte(probe.recorded).c_str());
  } else if (probe.writtenOutside) {
    std::fprintf(stderr,
                 "kavlo: the memory file was written since kavlo last wrote it, by a program that "
                 "keeps no record: the record is dropped and the file loaded whole\n");
  } else if (!KeepingRecord()) {
    std::string reason;  // none for an emulator that has no record to keep
    if (std::string trouble = ChosenRecordTrouble(); !trouble.empty()) {
      reason.append(" (").append(trouble).append(")");
    }
    std::fprintf(stderr, "kavlo: no record of the emulator is kept%s: the file is loaded whole\n",
                 reason.c_str());
  }
}

// After an update: the record's finding (unless quiet), and on stdout what was sent and what
// left out as the emulator held it already.
void ReportUpdate(int status, bool quiet) {
  EndLiveLineForNote();
  if (!quiet) NoteRecordFinding();
  KeptCounts counts = KeepingCounts();
  if (status != 0 && counts.written + counts.held == 0) return;
  WriteLine(Formatted(" %s sent, %u already held", ByteCount(counts.written).c_str(), counts.held));
}

// The load in one operation on the emulator; an update leaves out what the emulator holds.
LoadOutcome LoadAndReport(const CommandLine& line, const LoadRequest& request,
                          TurnMode mode = TurnMode::Write, WrittenAddresses* sent = nullptr) {
  SetGivenUpWord("load given up at ", "; the emulator holds part of " + NamedInNote(line.fileName),
                 "load given up before any byte of " + NamedInNote(line.fileName) + " was written");
  EmulatorTurn turn("loading", mode);
  if (!turn.taken) {
    ClearGivenUpWord();
    LoadOutcome lost;
    lost.failed = lost.emulatorLost = true;
    return lost;
  }
  LoadOutcome outcome = LoadFileAndReport(request, line.request.quiet);
  ClearGivenUpWord();
  if (outcome.emulatorLost) return outcome;
  if (mode == TurnMode::Update) {
    ReportUpdate(EndingOfLoad(outcome).status, line.request.quiet);
    for (uint32_t a = 0; sent != nullptr && a < LoadImage::Size; ++a) sent->set(a, KeptWrite(a));
  } else if (!KeepingRecord() && !ChosenRecordTrouble().empty() && !line.request.quiet) {
    EndLiveLineForNote();
    std::fprintf(stderr,
                 "kavlo: no record of the emulator is kept (%s): a later --update loads the file "
                 "whole\n",
                 ChosenRecordTrouble().c_str());
  }
  return outcome;
}

// An operation that could not take the emulator (the wait for it given up): one line on stderr,
// unless quiet, where the run's failure line says it; became is what became of the work.
Ending EmulatorNotHad(const CommandLine& line, const std::string& became, int status = 1) {
  std::string failure = "the wait for the emulator was given up: " + became;
  if (!line.request.quiet) {
    EndLiveLineForNote();
    FlushConsole(true);
    std::fprintf(stderr, "kavlo: %s\n", failure.c_str());
  }
  return {status, failure};
}

// The ending of a load: one that lost the emulator wrote nothing, or stopped part way.
Ending EndingOfLoadAt(const CommandLine& line, const LoadOutcome& outcome) {
  if (!outcome.emulatorLost) return EndingOfLoad(outcome);
  if (outcome.written == 0) return EmulatorNotHad(line, "nothing was written");
  return EmulatorNotHad(line, "the emulator holds part of " + line.fileName, StoppedPartWay);
}

// Every address of the image read back from the emulator; a difference is a failure.
Ending CompareImage(const CommandLine& line, const LoadImage& image) {
  uint32_t low = 0, high = 0;
  bool any = false;
  for (uint32_t a = 0; a < LoadImage::Size; ++a) {
    if (!image.loaded.test(a)) continue;
    if (!any) low = a;
    high = a;
    any = true;
  }
  if (!any) {
    WriteLine(" The emulator holds the file: it has no bytes");
    return {};
  }
  std::vector<uint8_t> held = ReadLoadedAddresses(image, low, high);
  if (LinkFailed()) return EmulatorNotHad(line, "nothing was compared");
  std::vector<std::string> shown;
  uint32_t first = 0;  // the first difference, for a quiet run's failure
  size_t differing = 0;
  for (uint32_t a = low; a <= high; ++a) {
    if (!image.loaded.test(a) || held[a - low] == image.bytes[a]) continue;
    if (++differing == 1) first = a;
    if (differing <= ShownDifferences) {
      shown.push_back("   " + HexAddress(static_cast<EmulatorAddress>(a), '0') + "  emulator " +
                      HexByte(held[a - low]) + "  file " + HexByte(image.bytes[a]));
    }
  }
  if (differing == 0) {
    WriteLine(" The emulator holds the file");
  } else {
    WriteLine(" The emulator differs from the file in " + ByteCount(differing));
  }
  ShowRangeFigures(low, held.data(), held.size());
  for (const std::string& text : shown) WriteLine(text);
  if (differing == 0) return {};
  return {1, "the emulator differs from the file in " + ByteCount(differing) + "; the first at " +
                 HexAddress(static_cast<EmulatorAddress>(first), '0') + ": emulator " +
                 HexByte(held[first - low]) + ", file " + HexByte(image.bytes[first])};
}

// A quiet run's failure: one line on stderr with the file and the cause.
void ReportQuietFailure(const CommandLine& line, const Ending& ending) {
  if (ending.failure.empty()) return;
  std::fprintf(stderr, "kavlo: %s: %s\n", line.fileName.c_str(), ending.failure.c_str());
}

// The same load into an image, then every loaded address read back from the emulator.
Ending CompareWithEmulator(const CommandLine& line, LoadRequest request) {
  EmulatorTurn turn("comparing");
  if (!turn.taken) return EmulatorNotHad(line, "nothing was compared");
  auto image = std::make_unique<LoadImage>();
  request.target = LoadTarget{.capture = image.get()};
  request.progressText = ComparingText;  // nothing is written, and the line says so
  LoadOutcome outcome = LoadFileAndReport(request, line.request.quiet);
  Ending ending = EndingOfLoad(outcome);
  if (ending.status == 0) ending = CompareImage(line, *image);
  ShowLoadMap(line, outcome, "Compared");
  return ending;
}

// Emulator memory of the range into the file, in the format of FileType or of the file's name,
// replacing it whole.
Ending SaveToFile(const CommandLine& line, SaveRange& range) {
  const std::string& fileName = line.fileName;
  if (!line.formatGiven) {
    const FileFormat* named = FormatOfFileName(fileName);
    FileType = named != nullptr ? named->letter : BinaryFileType;
  }
  const FileFormat& format = CurrentFileFormat();
  // Until the new file takes the name (the replace holds Ctrl-C back meanwhile), FILE is as it was.
  if (range.standardStream.fd < 0) SetGivenUpWord("save given up; " + fileName + " unchanged");
  EmulatorTurn turn("saving");
  std::vector<uint8_t> bytes;
  if (turn.taken) {
    bytes = ReadEmulatorRange(static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.end));
  }
  if (LinkFailed()) {
    ClearGivenUpWord();
    return EmulatorNotHad(line, fileName + " unchanged");
  }
  std::string text;
  format.write(text, static_cast<uint32_t>(range.start), bytes.data(), bytes.size());
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  uint16_t code = range.streamCode;
  ClearGivenUpWord();
  if (code == 0) {
    code = range.standardStream.fd >= 0 ? WriteWholeFile(range.standardStream, data, text.size())
                                        : ReplaceFile(fileName, data, text.size());
  }
  if (code != 0) {
    ShowFileError(code);
    return {code, FileErrorCause(code)};
  }
  EndLine();
  WriteText(std::string(" Saved as ") + format.name + " to ");
  WriteAsGiven(fileName);  // its bytes, as stderr shows them
  EndLine();
  ShowRangeFigures(static_cast<uint32_t>(range.start), bytes.data(), bytes.size());
  return {};
}

// Whether the load can be what the user meant before a byte of it is written: a stream that
// holds more than any load, or an image that does not fit, is refused with one line on stderr.
// plan receives the pass over a record file, for the load to run.
bool CheckLoadable(const CommandLine& line, const LoadRequest& request, RecordPlan& plan) {
  std::string trouble;
  if (line.streamTooLong) {
    trouble = NamedInNote(line.fileName) + " holds more than " + std::to_string(StreamLimit >> 20) +
              " MiB, more than any image: nothing was written";
  } else if (LoadFit fit = CheckLoadFit(CurrentFileFormat(), request, &plan); fit.overlapping > 0) {
    trouble = FitText(NamedInNote(line.fileName), fit);
  } else {
    return true;
  }
  FlushConsole(true);
  std::fprintf(stderr, "kavlo: %s\n", trouble.c_str());
  return false;
}

// The load from what the emulator's record knows, then the watch of the file until Ctrl-C.
Ending LoadAndWatch(CommandLine line, const LoadRequest& request) {
  if (std::string error; !StartWatching(line.fileName, error)) {
    FlushConsole(true);
    std::fprintf(stderr, "kavlo: %s\n", error.c_str());
    return {1, ""};
  }
  ReadStreamOfLoad(line);
  if (StreamReadAhead(line.fileName) != nullptr && !line.formatGiven) {
    FileType = BinaryFileType;  // its content says now, as a file's did
    TellFormatOfFile(line.fileName);
  }
  // A first load that cannot be meant is left out; the watch waits for the file to be mended.
  if (RecordPlan plan; CheckLoadable(line, request, plan)) {
    LoadRequest planned = request;
    planned.plan = &plan;
    WrittenAddresses sent;
    LoadOutcome outcome = LoadAndReport(line, planned, TurnMode::Update, &sent);
    ShowLoadMap(line, outcome, "Written", &sent);
    if (Ending first = EndingOfLoadAt(line, outcome); line.request.quiet && first.status != 0) {
      ReportQuietFailure(line, first);
    }
  }
  ForgetStreamAhead();  // a FIFO's reloads wait for its next writer
  void (*tell)(const std::string&) = line.request.quiet ? TakeFormatQuietly : TellFormatOfFile;
  return {WatchAndReload(request, line.formatGiven ? nullptr : tell), ""};
}

// A load that went through without a byte to write is no load that make may build on: the same
// line on stderr, quiet or not.
Ending NothingLoaded(const CommandLine& line) {
  FlushConsole(true);
  std::fprintf(stderr, "kavlo: %s holds no bytes: nothing was written\n",
               NamedInNote(line.fileName).c_str());
  return {1, ""};
}

// The command's one action with its outcome lines.
Ending RunAction(const CommandLine& line, SaveRange& range) {
  // The port -1, -2 or -3 chose, by its BIOS word. Where that word is 0 no other port is taken
  // instead, and registers 0 to 2, which belong to other hardware, are never driven.
  ChoosePort(PeekBiosWord(static_cast<uint16_t>(0x08 + 2 * (line.port - 1))));
  if (DataPort == 0) {
    std::string text = "No printer port at LPT" + std::to_string(line.port) + ": nothing loaded";
    WriteLine(" " + text);
    return {1, text};
  }
  // Each operation claims the port before its first byte moves: a refusal is one line on stderr,
  // not a message glued to the load's progress.
  SetupCommandLineWait(line.request.quiet);
  LoadRequest request = RequestFromSettings(line.fileName, line.offset);
  request.base = line.base;
  switch (line.request.action) {
    case CommandLineAction::Compare:
      return CompareWithEmulator(line, request);
    case CommandLineAction::Save:
      return SaveToFile(line, range);
    default:
      break;
  }
  if (line.request.watch) return LoadAndWatch(line, request);
  RecordPlan plan;
  if (!CheckLoadable(line, request, plan)) return {StoppedPartWay, ""};
  request.plan = &plan;
  TurnMode mode = line.request.update ? TurnMode::Update : TurnMode::Write;
  WrittenAddresses sent;
  LoadOutcome outcome = LoadAndReport(line, request, mode, &sent);
  ShowLoadMap(line, outcome, "Written", line.request.update ? &sent : nullptr);
  Ending ending = EndingOfLoadAt(line, outcome);
  if (ending.status == 0 && outcome.written == 0) return NothingLoaded(line);
  return ending;
}

}  // namespace

void ShowBanner() {
  static const char* const Texts[4] = {
      " KAVLOPP                     Version 2.1  ",
      " Loads, shows and edits EPROM emulator RAM",
      "                                          ",
      " Printer Port                             ",
  };
  std::string rule(42, static_cast<char>(0xCD));
  WriteLine("\xC9" + rule + "\xBB");
  for (const char* text : Texts) WriteLine(std::string("\xBA") + text + "\xBA");
  WriteLine("\xC8" + rule + "\xBC");
}

int LoadFromCommandLine(const std::vector<std::string>& arguments) {
  FileType = BinaryFileType;
  NameStandardStreamsByDash();  // "-": standard input to load or compare, standard output to save
  bool hinted = HintFileNameFirst(arguments);
  CommandLine line;
  SaveRange range;
  std::string error;
  if (!ReadArguments(arguments, line, error) ||
      (line.request.action == CommandLineAction::Save && !CheckSaveRequest(line, range, error)) ||
      (line.request.watch && !CheckWatchRequest(line, error)) ||
      (line.request.map && !CheckMapRequest(line, error))) {
    // After the hint, the arguments read in the wrong order say nothing more that helps.
    if (!hinted) std::fprintf(stderr, "kavlo: %s\n", error.c_str());
    return UsageError;
  }
  // Quiet, stderr holds nothing but a failure; the console's text goes to the unseen screen, as a
  // watch's reloads do.
  if (!line.request.quiet) NoteFormatFound(line.fileName, line.readAs);
  if (line.request.quiet) {
    SetupConsole(ConsoleFace::FullScreen);
    HideProgress();
  }
  WriteLine("");
  ShowBanner();
  Ending ending = RunAction(line, range);
  if (line.request.quiet && ending.status != 0) ReportQuietFailure(line, ending);
  return ending.status;
}

void ShowOptionSummary() {
  std::printf(
      "Usage: kavlo FILE [OPTION]... [OFFSET]  load FILE into the EPROM emulator\n"
      "       kavlo                           the menu program\n"
      "       kavlo '-?'                      the usage page and EPROM type diagrams\n"
      "       kavlo --check [-1|-2|-3]        whether an emulator answers on LPT1..3\n"
      "       kavlo --help | --version | --ports\n"
      "\nAfter FILE, in any order (later options override earlier ones):\n");
  for (const FileFormat& format : FileFormats) {
    std::printf("  -%c                  %s file\n", format.letter + 32, format.name);
  }
  for (const ShortOption& option : ShortOptions) {
    std::printf("  %-19s %s\n", option.synopsis, option.summary);
  }
  std::printf("  %-19s %s\n", "OFFSET",
              "hex, 0x or not: a binary file's start, or added to records");
  for (const LongOption& option : LongOptions) {
    if (option.synopsis != nullptr && !option.first) {
      std::printf("  %-19s %s\n", option.synopsis, option.summary);
    }
  }
  std::printf(
      "\nPorts: KAVLO_PORTS=ENTRY[,ENTRY[,ENTRY]] sets LPT1, LPT2 and LPT3, each one of\n"
      "  sim[:PATH][@TIME]   a simulated emulator whose memory is the file PATH\n"
      "  parportN            a real printer port, /dev/parportN\n"
      "  ftdi[:DEV][@TIME]   an FTDI cable: the first, or DEV as libftdi names it\n"
      "  gpio:CHIP:D0,D1,C0,C1,C2,C3,S7[@TIME]\n"
      "                      seven GPIO lines: data 0, 1, control 0 to 3, status 7\n"
      "  absent, none        a port with nothing on it; no port\n"
      "Unset, the kernel's printer ports are used (man kavlo tells more).\n"
      "\nExit status: 0 complete; the I/O code when FILE cannot be opened (2 not found);\n"
      "255 when the load stopped part way; 1 when a compare finds differences or\n"
      "FILE holds no bytes to load; 2 for a bad option, offset or range.\n");
}

void ShowVersion() {
  std::printf("kavlo %s\n", KAVLO_VERSION);
}

void ListOptions() {
  std::printf("-? 0 first\n");
  for (const FileFormat& format : FileFormats) std::printf("-%c 0 after\n", format.letter + 32);
  for (const ShortOption& option : ShortOptions) std::printf("%s 0 after\n", option.synopsis);
  for (const LongOption& option : LongOptions) {
    if (option.synopsis == nullptr) continue;
    std::printf("--%s %d %s%s%s\n", option.name, option.argumentCount,
                option.first               ? "first"
                : option.answer != nullptr ? "anywhere"
                                           : "after",
                option.follows[0] != 0 ? " " : "", option.follows);
  }
}

}  // namespace kavlo
