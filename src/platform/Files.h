// Byte files with DOS I/O result codes: every operation gives 0 or the code the system's messages
// know (2 file not found, 5 access denied, 150 write protected, ...), mapped from errno in one
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavlo {

struct ByteFile {
  int fd = -1;
};

uint16_t OpenFileForReading(const std::string& name, ByteFile& file);
uint16_t OpenFileForUpdate(const std::string& name, ByteFile& file);  // existing, read and write
uint16_t CreateFile(const std::string& name, ByteFile& file);         // new or emptied
// Reads up to size bytes; got is 0 at the end of the file.
uint16_t ReadBlock(ByteFile& file, uint8_t* buffer, size_t size, size_t& got);
// Writes size bytes; a full disk is not an error but a written count below size.
uint16_t WriteBlock(ByteFile& file, const uint8_t* buffer, size_t size, size_t& written);
uint16_t CloseFile(ByteFile& file);

enum class IoDirection { Open, Read, Write };
uint16_t IoCodeFromErrno(int error, IoDirection direction);
const char* IoCodeMeaning(uint16_t code);

// Replaces the named file whole or not at all: the data go to a temporary file beside it, which
// then takes its name. A symbolic link is followed and the file it names is replaced; a file
// that exists keeps its permission bits. 0 or the I/O code of what failed.
uint16_t ReplaceFile(const std::string& name, const uint8_t* data, size_t size);

// The path of the running program's own file.
std::string ProgramFilePath();

}  // namespace kavlo
