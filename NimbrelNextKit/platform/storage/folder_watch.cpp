/*
 * Turns inotify events on one folder into handler calls. The constructor prepares both descriptors
 * and starts the thread last; run() then sleeps in poll on the inotify descriptor and an eventfd,
 * and decodes file names into keys. The destructor signals the eventfd, joins the thread, and only
 * then closes the descriptors that run() was using.
 */
#include "platform/storage/folder_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/storage/folder_key_value_store.h"

namespace nimbrel {

FolderWatch::FolderWatch(std::filesystem::path directory, Handler handler)
    : directory_(std::move(directory)), handler_(std::move(handler)) {
  std::error_code ec;
  // True only when the folder was newly created, so an existing folder keeps its permissions.
  if (std::filesystem::create_directories(directory_, ec)) {
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Atomic replaces arrive as renames onto the key's name; direct writers by other tools end with
  // a close after writing.
  if (inotifyFd_ < 0 || stopFd_ < 0 ||
      ::inotify_add_watch(inotifyFd_, directory_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    return;
  }
  thread_ = std::thread([this] { run(); });
}

FolderWatch::~FolderWatch() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

void FolderWatch::run() {
  // Room for at least 16 events even with 255-byte names and their terminator; the alignment lets
  // the bytes be read as inotify_event.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + 256)];
  pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  while (true) {
    const int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is checked first, so events still queued at that moment are dropped.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) {
      if (fds[0].revents != 0) return;  // the inotify descriptor failed
      continue;
    }
    while (true) {
      const ssize_t len = ::read(inotifyFd_, buffer, sizeof buffer);
      if (len <= 0) break;
      for (ssize_t off = 0; off < len;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // An event without a name does not concern an entry in the folder, for example a queue
        // overflow.
        if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
        // Temporary and lock files have no key, so they are skipped here.
        if (const auto key = FolderKeyValueStore::keyForFileName(event->name)) handler_(*key);
      }
    }
  }
}

}  // namespace nimbrel
