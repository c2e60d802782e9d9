// A fresh scratch folder for a test program's settings and shared stores, so nothing it records
// reaches the user's files. Make one first thing in main(), before anything uses the portfolio
// graph's shared instance (which resolves its folders once); it is removed when main() ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nimbrel::testing {

class ScratchSettings {
 public:
  ScratchSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-scratch-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("NIMBREL_CLOUD_DIR", (root_ / "cloud").c_str(), 1);
  }
  ~ScratchSettings() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace nimbrel::testing
