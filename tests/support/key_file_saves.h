// Counts the saves of one key into a folder-backed key-value store as they reach the disk: every
// save replaces the key's file by renaming a finished temporary onto it, and an inotify watch on
// the folder sees each such rename. Linux only, like the stores.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/folder_key_value_store.h"

namespace nimbrel::testing {

class KeyFileSaves {
 public:
  // Creates `folder` if it is missing, so the watch can start before the first save.
  KeyFileSaves(const std::filesystem::path& folder, std::string_view key)
      : fileName_(FolderKeyValueStore::fileNameForKey(key).value_or("")) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~KeyFileSaves() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeyFileSaves(const KeyFileSaves&) = delete;
  KeyFileSaves& operator=(const KeyFileSaves&) = delete;

  bool watching() const { return fd_ >= 0 && !fileName_.empty(); }

  // The saves since the last call (or since the watch began).
  int take() {
    int saves = 0;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && fileName_ == event->name) ++saves;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return saves;
  }

 private:
  std::string fileName_;
  int fd_ = -1;
};

}  // namespace nimbrel::testing
