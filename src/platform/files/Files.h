// Byte files with DOS I/O result codes: every operation gives 0 or the code the system's messages
// know (2 file not found, 5 access denied, 150 write protected, ...), mapped from errno in one
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/IoCodes.h"

namespace kavlo {

struct ByteFile {
  int fd = -1;
  bool pipe = false;  // a pipe, FIFO or socket: each read waits for the writer's data
  // A stream read ahead (ReadStreamAhead): its bytes are read from here instead, and fd is -1.
  const std::string* ahead = nullptr;
  size_t position = 0;
};

// A plain file, or a pipe or FIFO, which is read to its end as its writer sends it (a FIFO
// without a writer yet waits for one). Anything else (a terminal, a device, a socket) could
// block or never end, and is refused as access denied.
uint16_t OpenFileForReading(const std::string& name, ByteFile& file);
// Reads up to size bytes; got is 0 at the end of the file. ReadGivenUp when the wait for a
// pipe's data was given up.
uint16_t ReadBlock(ByteFile& file, uint8_t* buffer, size_t size, size_t& got);
constexpr uint16_t ReadGivenUp = 0xFFFF;  // no DOS code: no I/O error either

// How a read waits for a pipe's data: wait(fd) returns true once fd can be read, false when the
// user gives the read up. nullptr (at the start) waits for the pipe alone.
using PipeWait = bool (*)(int fd);
void SetPipeWait(PipeWait wait);
// Standard input, a pipe or a FIFO read to its end before its load, so that no wait for its
// writer or its data comes while the emulator is taken: until ForgetStreamAhead the name opens
// these bytes, which can be looked at as a plain file's are. A plain file is not read, unless it
// is standard input. 0 also for
// a name that cannot be opened (its load then reports it); ReadGivenUp, a read's I/O code, or
// StreamTooLong when the stream holds more than limit bytes (then nothing is kept).
uint16_t ReadStreamAhead(const std::string& name, size_t limit);
constexpr uint16_t StreamTooLong = 0xFFFE;  // no DOS code either
void ForgetStreamAhead();
// The bytes read ahead under name, or nullptr.
const std::string* StreamReadAhead(const std::string& name);
// Whether name is standard input or anything but a plain file (by its name, never opened), and
// not read ahead: what is read of it is lost to the next reader.
bool IsUnreadStream(const std::string& name);

// Writes size bytes; a full disk is not an error but a written count below size.
uint16_t WriteBlock(ByteFile& file, const uint8_t* buffer, size_t size, size_t& written);
// The size of an open plain file or stream read ahead; 0 for anything else (a pipe, a device) or
// when unknown.
uint64_t FileSize(const ByteFile& file);
uint16_t CloseFile(ByteFile& file);
// Writes all the bytes and closes the file. A full disk or a file size limit gives 101.
uint16_t WriteWholeFile(ByteFile& file, const uint8_t* data, size_t size);

// The command line's "-": once set, the name "-" opens standard input for reading. Elsewhere (a
// dialog, whose keys may come from standard input) it is a file named "-".
void NameStandardStreamsByDash();
bool IsStandardStreamName(const std::string& name);
// The standard descriptor (0, 1 or 2) that name stands for: "-" (once it names them) for
// standard output, or a name that leads to the process's own open descriptor (/dev/stdout,
// /dev/fd/1, /proc/self/fd/2). -1 for any other name.
int StandardDescriptorNamed(const std::string& name);
// An open standard descriptor as the file a save writes into, where it stands (a file it appends
// to is appended to, never replaced); 5 when it is open for reading only. For standard output the
// console's text goes to standard error from now on, so that only the saved bytes reach it.
uint16_t TakeStandardDescriptor(int descriptor, ByteFile& file);

// Whether ReplaceFile could replace or make the named file: 0 or the code it would fail with.
// exists tells whether there is a file to overwrite.
uint16_t CheckReplaceable(const std::string& name, bool& exists);

// Replaces the named file whole or not at all: the data go to a new file beside it, which then
// takes its name. Only a plain file the user could write in place is replaced; a symbolic link is
// followed, and a link to nothing makes the file it names. The new file has the old one's
// permissions without the set-user-ID and set-group-ID bits. A full disk or a file size limit
// gives 101, and no file is left behind by any failure or an ending signal. 0 or the I/O code
// of what failed.
uint16_t ReplaceFile(const std::string& name, const uint8_t* data, size_t size);

// The path of the running program's own file, which /proc/self/exe leads to; "" when it cannot
// be read.
std::string ProgramFilePath();

}  // namespace kavlo
