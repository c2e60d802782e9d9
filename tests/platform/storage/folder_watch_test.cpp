/*
 * Checks a folder watcher against real file changes: its callback records keys and thread ids in a
 * Seen under the mutex, and the test thread waits on the condition variable for the key it
 * expects.
 */
#include "platform/storage/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/storage/folder_key_value_store.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  // A multiset keeps repeats, so a second notice for one replace would be counted.
  std::multiset<std::string> keys;
  std::set<std::thread::id> threads;

  bool waitFor(const std::string& key) {
    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping, so a key reported before the call is found at once;
    // after 5 s without it the result is false.
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return keys.count(key) > 0; });
  }
};

}  // namespace

TEST(FolderWatch, ReportsReplacedKeysOnItsOwnThread) {
  std::string pattern = (fs::temp_directory_path() / "nimbrel-watch-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  const fs::path dir = root / "shared";
  Seen seen;
  {
    nimbrel::FolderWatch watch(dir, [&](const std::string& key) {
      std::lock_guard lock(seen.mutex);
      seen.keys.insert(key);
      seen.threads.insert(std::this_thread::get_id());
      seen.changed.notify_all();
    });
    // Nothing has created "shared" before the watch starts, so it must become active on a folder
    // that was missing.
    ASSERT_TRUE(watch.active());
    const nimbrel::FolderKeyValueStore store(dir);
    ASSERT_TRUE(store.write("com.nimbrel/key one", "v1"));
    ASSERT_TRUE(seen.waitFor("com.nimbrel/key one"));
    // A tool that writes the file in place is noticed too.
    std::ofstream(dir / "plain") << "v";
    ASSERT_TRUE(seen.waitFor("plain"));
  }
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.keys.count("com.nimbrel/key one"), 1u) << "one notice per replace";
  for (const auto& key : seen.keys) EXPECT_NE(key.front(), '.') << "temporary or lock file reported: " << key;
  EXPECT_EQ(seen.threads.size(), 1u);
  EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
  fs::remove_all(root);
}
