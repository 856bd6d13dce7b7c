#include "platform/FileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/Folders.h"
#include "platform/Signals.h"

namespace kavlo {

namespace {

constexpr int SettleMs = 150;  // how long a changed file must stand still

struct {
  int inotify = -1;
  int interruptPipe[2] = {-1, -1};
  bool readKeys = true;
  bool missingTold = false;
  std::string folder, name;
} Watch;

volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) {
  Interrupted = 1;
  char byte = 1;
  // The pipe does not block: when it is full, a wake-up is already waiting in it.
  [[maybe_unused]] ssize_t n = write(Watch.interruptPipe[1], &byte, 1);
}

bool FileExists() {
  struct stat info {};
  return stat((Watch.folder + "/" + Watch.name).c_str(), &info) == 0;
}

// Reads the pending inotify events; true when one concerns the file.
bool TakeFileEvents() {
  alignas(inotify_event) char buffer[4096];
  bool ours = false;
  while (true) {
    ssize_t n = read(Watch.inotify, buffer, sizeof buffer);
    if (n <= 0) return ours;
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len > 0 && Watch.name == event->name) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// Standard input, once poll found it ready: true when a line end came. At its end, keys are no
// longer read.
bool TakeKeys() {
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) Watch.readKeys = false;
    return false;
  }
  return std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr ||
         std::memchr(buffer, '\r', static_cast<size_t>(n)) != nullptr;
}

}  // namespace

bool StartFileWatch(const std::string& path, std::string& error) {
  Watch.folder = FolderOfPath(path);
  Watch.name = SplitPath(path).name;
  Watch.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  constexpr uint32_t Mask =
      IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
  if (Watch.inotify < 0 || inotify_add_watch(Watch.inotify, Watch.folder.c_str(), Mask) < 0) {
    error = "cannot watch the folder " + Watch.folder + ": " + std::strerror(errno);
    return false;
  }
  if (pipe2(Watch.interruptPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot watch: ") + std::strerror(errno);
    return false;
  }
  Watch.missingTold = false;
  return true;
}

void CatchInterrupt() {
  SetSignalHandler(SIGINT, OnInterrupt);
}

WatchEvent WaitForWatchEvent() {
  bool changed = false;
  while (true) {
    if (Interrupted) return WatchEvent::Interrupt;
    pollfd fds[] = {{Watch.interruptPipe[0], POLLIN, 0},
                    {Watch.inotify, POLLIN, 0},
                    {Watch.readKeys ? STDIN_FILENO : -1, POLLIN, 0}};
    // After a change of the file, the wait is the moment it must stand still.
    int ready = poll(fds, std::size(fds), changed ? SettleMs : -1);
    if (ready < 0 && errno != EINTR) return WatchEvent::Interrupt;
    if (Interrupted) return WatchEvent::Interrupt;
    if (ready == 0) {
      if (FileExists()) {
        Watch.missingTold = false;
        return WatchEvent::Changed;
      }
      changed = false;
      if (!Watch.missingTold) {
        Watch.missingTold = true;
        return WatchEvent::Missing;
      }
      continue;
    }
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && TakeKeys()) {
      return WatchEvent::Enter;
    }
    if ((fds[1].revents & POLLIN) != 0 && TakeFileEvents()) changed = true;
  }
}

bool WatchInterrupted() {
  return Interrupted != 0;
}

}  // namespace kavlo
