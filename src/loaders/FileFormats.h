// The file formats, one row each: the FileType letter, its loader, its writer for a saved
// range, the texts the Options menu and the Load dialog show for it, and how a line of its
// records looks, so that a file loaded as raw bytes by default can be told to be records.
#pragma once

#include <string>
#include <string_view>

#include "loaders/ImageWriters.h"
#include "loaders/LoadResult.h"
#include "loaders/RecordPlan.h"

namespace kavlo {

using Loader = LoadOutcome (*)(const LoadRequest& request);
// Whether one non-empty line, without its line end, is plainly a record of the format.
using RecordLineTest = bool (*)(std::string_view line);

struct FileFormat {
  char letter;  // FileType, and the command line's option letter
  const char* name;
  Loader load;
  ImageWriter write;
  const char* caption;                    // the file-type entry of the Options menu
  const char* prompt;                     // the address prompt of the Load dialog
  RecordLineTest isRecordLine = nullptr;  // nullptr: a format of no text lines
  const char* records = nullptr;          // what a file of its lines holds: "Intel HEX records"
  RecordHandler handleRecord = nullptr;   // the loader's handler of one line of them
};

extern const FileFormat FileFormats[3];

// The row of a letter, or nullptr.
const FileFormat* FindFileFormat(char letter);
// The row of FileType; binary when FileType names none.
const FileFormat& CurrentFileFormat();

// How much of a file's start is looked at to tell its format.
constexpr size_t FormatLookLimit = 64 * 1024;

// The text-record format of a file's first bytes, or nullptr. They are records when they are
// printable ASCII lines ended by LF or CR LF (a Ctrl-Z may end a whole file), at least one line
// is not empty, and every line that is not empty is a record of the same row. When head is not
// the whole file, its last line, cut short, is not judged beyond its characters.
const FileFormat* FormatOfText(std::string_view head, bool whole);
// The record format that a file's name says by its ending, case aside: .hex .ihx .ihex Intel
// HEX, .s19 .s28 .s37 .srec .mot S-records; nullptr for any other name. A save without -b, -h or
// -s writes this format, and a load without them reads it.
const FileFormat* FormatOfFileName(std::string_view name);
// FormatOfText of the first FormatLookLimit bytes of the named file; nullptr for a file that
// cannot be looked at without taking its bytes from the load (standard input, a pipe).
const FileFormat* FormatOfFileContent(const std::string& fileName);

}  // namespace kavlo
