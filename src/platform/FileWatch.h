// Waiting for a file to change, for a watch that reloads it: inotify on the file's folder, so
// that a file replaced by rename or deleted and made again is still seen. A change counts once
// the file has stood still for a short moment. Enter on standard input and Ctrl-C are events too.
#pragma once

#include <string>

namespace kavlo {

enum class WatchEvent {
  Changed,    // the file stood still after a change
  Missing,    // the file is gone (reported once until it is back)
  Enter,      // a line end on standard input
  Interrupt,  // Ctrl-C
};

// Starts watching path's folder; false with a message in error.
bool StartFileWatch(const std::string& path, std::string& error);

// From now on Ctrl-C is an event instead of the end of the program.
void CatchInterrupt();

// Blocks until the next event.
WatchEvent WaitForWatchEvent();

// True once Ctrl-C came, so that long work can stop between bytes.
bool WatchInterrupted();

}  // namespace kavlo
