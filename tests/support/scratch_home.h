// A private, empty home for the user's settings and the shared portfolio store: points the XDG
// folders and NIMBREL_CLOUD_DIR of this process at a fresh temporary folder, and removes it
// again. Made before the first use of anything process-wide that reads them (the portfolio
// graph), so a test program never shares stored profiles with another one running beside it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nimbrel::testing {

class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-home-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("NIMBREL_CLOUD_DIR", (root_ / "cloud").c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace nimbrel::testing
