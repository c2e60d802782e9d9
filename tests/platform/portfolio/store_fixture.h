// A private pair of store folders per test, and helpers to plant and inspect stored copies.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/portfolio/portfolio_stores.h"

namespace nimbrel::testing {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-portfolio-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  PortfolioStores stores() const {
    return {FolderKeyValueStore(root_ / "config" / "app" / "defaults"), FolderKeyValueStore(root_ / "cloud")};
  }

  // Polls `done` for up to ten seconds.
  static bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  std::filesystem::path root_;
};

}  // namespace nimbrel::testing
