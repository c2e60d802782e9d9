// Notifies about values that appear in a store's folder: every completed replace of a key's file
// (by this or another process) calls the handler with the key, on the watch's own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace nimbrel {

class FolderWatch {
 public:
  using Handler = std::function<void(const std::string& key)>;

  // Creates the folder if needed and starts watching. If inotify is unavailable the watch is
  // inactive and never calls the handler.
  FolderWatch(std::filesystem::path directory, Handler handler);
  ~FolderWatch();  // stops the thread; waits for a running handler to return
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool active() const { return thread_.joinable(); }

 private:
  void run();

  std::filesystem::path directory_;
  Handler handler_;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace nimbrel
