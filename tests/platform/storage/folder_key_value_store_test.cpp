/*
 * Exercises a store that keeps one file per key in a folder, using real directories, processes and
 * signals. Tests that touch the disk build their store on or below a TempDir, which removes
 * everything when the test ends. A save goes through write with a key, which takes the key's lock
 * itself, or with a KeyLock from lockKey, which lets a caller read, change and save under one
 * lock. Forked children leave through _Exit or a kill, so they never run the parent's cleanup or
 * the rest of a test.
 */
#include "platform/storage/folder_key_value_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;
using nimbrel::FolderKeyValueStore;

namespace {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in the buffer it is given, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "nimbrel-kv-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error_code, remove_all reports a filesystem failure there instead of throwing out of
    // a destructor, which would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Counts direct entries, dot files included, so a leftover temporary file shows up in the total.
std::size_t countEntries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

TEST(FolderKeyValueStore, KeysMapToNamesThatStayInsideTheFolder) {
  struct Case {
    std::string key;
    std::optional<std::string> name;
  };
  // Only a leading dot is escaped, which is enough to rule out "." and "..", while a slash is
  // escaped wherever it stands: "../../etc/passwd" becomes the single name
  // "%2E.%2F..%2Fetc%2Fpasswd". The NUL case passes its length, 3 + 1 + 4 = 8, because a plain
  // literal would stop at the NUL. An empty key and one of 201 characters get no name.
  const Case cases[] = {
      {"com.nimbrel.studio_portfolio_graph_crdt_v2", "com.nimbrel.studio_portfolio_graph_crdt_v2"},
      {"..", "%2E."},
      {".", "%2E"},
      {".hidden", "%2Ehidden"},
      {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
      {"a/b", "a%2Fb"},
      {"100%", "100%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"", std::nullopt},
      {std::string(201, 'k'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto name = FolderKeyValueStore::fileNameForKey(c.key);
    EXPECT_EQ(name, c.name);
    if (name) {
      EXPECT_EQ(FolderKeyValueStore::keyForFileName(*name), c.key);
    }
  }
  // Names the encoder never writes (the store's own files, other spellings) are no key.
  for (const char* name : {".lock-abc", ".tmp-abc~1~2", "%2e.", "a%2", "a%zz", "a b", "%41", ""}) {
    // "%41" would decode to "A" and "%2e." to "..", but accepting a second spelling would let two
    // files stand for one key. "a%2" and "a%zz" are broken escapes.
    EXPECT_EQ(FolderKeyValueStore::keyForFileName(name), std::nullopt) << name;
  }
}

TEST(FolderKeyValueStore, WritesReadsAndReplaces) {
  TempDir tmp;
  // Neither "nested" nor "kv" exists yet, so the first write has to create both levels.
  const FolderKeyValueStore store(tmp.path() / "nested" / "kv");
  EXPECT_EQ(store.read("k"), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp.path() / "nested")) << "reading must not create anything";

  ASSERT_TRUE(store.write("k", "first"));
  EXPECT_EQ(store.read("k"), "first");
  ASSERT_TRUE(store.write("k", std::string("with\0nul", 8)));
  EXPECT_EQ(store.read("k"), std::string("with\0nul", 8));
  ASSERT_TRUE(store.write("../escape", "x"));
  EXPECT_EQ(store.read("../escape"), "x");
  EXPECT_FALSE(fs::exists(tmp.path() / "nested" / "escape"));
  // The mask keeps the read, write and execute bits of owner, group and others, so equality means
  // mode 0700: nobody but the owner gets in.
  EXPECT_EQ(fs::status(store.directory()).permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_FALSE(store.write("", "x"));
  EXPECT_FALSE(store.write("big", std::string(FolderKeyValueStore::kMaxValueBytes + 1, 'x')));
  EXPECT_EQ(store.read("big"), std::nullopt);
}

TEST(FolderKeyValueStore, UnreadableEntriesCountAsAbsent) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path());
  fs::create_directory(tmp.path() / "dir");
  EXPECT_EQ(store.read("dir"), std::nullopt);
  std::ofstream(tmp.path() / "target") << "secret";
  // The target is a readable regular file, so a read that followed the link would return its text
  // and fail the check.
  fs::create_symlink(tmp.path() / "target", tmp.path() / "link");
  EXPECT_EQ(store.read("link"), std::nullopt) << "a planted symlink is not followed";
  {
    std::ofstream big(tmp.path() / "huge", std::ios::binary);
    big << std::string(FolderKeyValueStore::kMaxValueBytes + 10, 'h');
  }
  EXPECT_EQ(store.read("huge"), std::nullopt);
  // Only a regular file that cannot be read counts as an unreadable copy; other entries are skipped.
  EXPECT_TRUE(store.readEntry("huge").unreadable);
  EXPECT_FALSE(store.readEntry("dir").unreadable);
  EXPECT_FALSE(store.readEntry("link").unreadable);
  EXPECT_FALSE(store.readEntry("missing").unreadable);
}

TEST(FolderKeyValueStore, FifoAtAValuePathIsSkippedWithoutBlocking) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path());
  // Mode 0600 lets the owner open the FIFO, so permissions cannot be the reason it is skipped.
  ASSERT_EQ(::mkfifo((tmp.path() / "pipe").c_str(), 0600), 0);
  // No process ever opens the FIFO for writing: a blocking open would wait for ever.
  const int status = nimbrel::testing::exitStatusWithin(std::chrono::seconds(20), [&store] {
    const auto entry = store.readEntry("pipe");
    return !entry.bytes && !entry.unreadable;
  });
  EXPECT_EQ(status, 0) << (status == -1 ? "reading the FIFO blocked" : "the FIFO was read as a value");
  // A save replaces it with a real value.
  EXPECT_TRUE(store.write("pipe", "value"));
  EXPECT_EQ(store.read("pipe"), "value");
}

TEST(FolderKeyValueStore, FailedWritesSayWhyAndKeepTheOldEntry) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path() / "kv");
  ASSERT_TRUE(store.write("k", "old"));
  // The subdirectory makes "dir" non-empty, so a file cannot be renamed over it, and its survival
  // is checked at the end.
  fs::create_directories(store.directory() / "dir" / "inside");
  std::ofstream(tmp.path() / "file") << "x";
  // The parent of this store's folder is a regular file, so the folder can never be created.
  const FolderKeyValueStore underAFile(tmp.path() / "file" / "kv");
  const struct {
    const FolderKeyValueStore* store;
    std::string key;
    std::size_t size;
    std::string reason;
  } cases[] = {
      {&store, "dir", 3, "cannot replace dir: "},
      {&store, "k", FolderKeyValueStore::kMaxValueBytes + 1, "over the limit of 4194304"},
      {&store, "", 3, "the key has no file name"},
      {&underAFile, "k", 3, "cannot create the folder: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto outcome = c.store->write(c.key, std::string(c.size, 'v'));
    EXPECT_FALSE(outcome);
    EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
  }
  EXPECT_TRUE(fs::is_directory(store.directory() / "dir" / "inside"));
  EXPECT_EQ(store.read("k"), "old");
}

// A writer that keeps a key locked (a hung app) makes others give up after the bound, with an
// error, instead of waiting for ever.
TEST(FolderKeyValueStore, LockHeldByAnotherProcessEndsTheWaitWithAnError) {
  TempDir tmp;
  // The child reports through this pipe once it has tried the lock. Without that signal the parent
  // could reach the lock first.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The named local keeps the lock held through the sleep; a temporary would release it at once.
    const auto lock = FolderKeyValueStore(tmp.path()).lockKey("rec");
    const char held = lock.held() ? 'y' : 'n';
    [[maybe_unused]] const auto n = ::write(ready[1], &held, 1);
    ::sleep(20);
    // _Exit skips destructors, so the child's copy of TempDir does not delete the folder the
    // parent is using.
    std::_Exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  // A wait without end would outlast the holder (20 s) and then fail the checks below.
  const FolderKeyValueStore store(tmp.path(), std::chrono::milliseconds(300));
  {
    const auto lock = store.lockKey("rec");
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.error(), "another writer held the key's lock for more than 300 ms");
  }
  const auto outcome = store.write("rec", "value");
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.error, "another writer held the key's lock for more than 300 ms");
  EXPECT_EQ(store.read("rec"), std::nullopt);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL leaves the holder no chance to unlock, so the lock must end with its process and not
  // depend on a file being removed.
  EXPECT_TRUE(store.write("rec", "value")) << "the lock is free once its holder is gone";
}

// An unreadable copy is moved aside under a dated name before it is replaced; only the newest
// few are kept.
TEST(FolderKeyValueStore, KeptAsideCopiesAreDatedAndCapped) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path());
  const std::string name = "com.nimbrel.rec";
  std::vector<std::string> moved;
  for (int round = 1; round <= 5; ++round) {
    ASSERT_TRUE(store.write(name, "copy " + std::to_string(round)));
    // The lock carries the key, so keepAside needs no name. It is released at the end of each
    // round; otherwise the next round's write by key would wait on it.
    const auto lock = store.lockKey(name);
    fs::path aside;
    ASSERT_TRUE(store.keepAside(lock, &aside));
    EXPECT_FALSE(fs::exists(tmp.path() / name));
    EXPECT_EQ(aside.parent_path(), tmp.path());
    // The optional number at the end tells apart copies made within the same second, which these
    // quick rounds can produce.
    EXPECT_TRUE(std::regex_match(aside.filename().string(),
                                 std::regex(R"(com\.nimbrel\.rec\.unreadable-\d{8}T\d{6}Z(-\d+)?)")))
        << aside;
    moved.push_back(aside.filename().string());
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    if (e.path().filename().string().starts_with(name + ".unreadable-")) left.push_back(e.path().filename());
  }
  std::sort(left.begin(), left.end());
  // moved is in the order the copies were made, so its tail holds the newest: of five rounds,
  // copies 3, 4 and 5. Both lists are sorted because directory order is unspecified.
  std::vector<std::string> newest(moved.end() - FolderKeyValueStore::kMaxKeptAside, moved.end());
  std::sort(newest.begin(), newest.end());
  EXPECT_EQ(left, newest) << "the three newest copies stay";
  std::ifstream last(tmp.path() / moved.back());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "copy 5");

  EXPECT_FALSE(store.keepAside(FolderKeyValueStore::KeyLock{}));
}

TEST(FolderKeyValueStore, WriteNeedsThisStoresLock) {
  TempDir tmp;
  const FolderKeyValueStore a(tmp.path() / "a");
  const FolderKeyValueStore b(tmp.path() / "b");
  const FolderKeyValueStore::KeyLock none;
  EXPECT_FALSE(a.write(none, "x"));
  const auto lock = b.lockKey("k");
  ASSERT_TRUE(lock.held());
  // The lock is really held, but it came from b, so a must refuse it.
  EXPECT_FALSE(a.write(lock, "x"));
  EXPECT_TRUE(b.write(lock, "x"));
  EXPECT_EQ(a.read("k"), std::nullopt);
}

// A writer killed at any point of a save leaves either the old or the new value, and the next
// writer sweeps away the temporary file it left.
TEST(FolderKeyValueStore, KilledWriterLeavesOldOrNewValue) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path());
  // Each value repeats one letter, so a mixed or shortened file equals neither.
  const std::string valueA(512 * 1024, 'A');
  const std::string valueB(512 * 1024, 'B');
  ASSERT_TRUE(store.write("rec", valueA));
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) store.write("rec", (i % 2) ? valueA : valueB);
    }
    // The delay grows from 5 to 54 ms over the eight rounds, so the kills land at different points
    // of the save loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto value = store.read("rec");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(*value == valueA || *value == valueB)
        << "round " << round << ": torn value of size " << value->size();
  }
  ASSERT_TRUE(store.write("rec", "final"));
  EXPECT_EQ(store.read("rec"), "final");
  EXPECT_EQ(countEntries(tmp.path()), 2u) << "value file and lock file only";
}

// Two processes doing read-modify-write under the key lock never lose an increment.
TEST(FolderKeyValueStore, LockSerialisesReadModifyWriteAcrossProcesses) {
  TempDir tmp;
  const FolderKeyValueStore store(tmp.path());
  constexpr int kPerWriter = 60;
  // The lock is taken before the read and lives until the lambda returns. Without it, two writers
  // could both read 7 and both store 8.
  auto increment = [&store] {
    const auto lock = store.lockKey("counter");
    const auto current = store.read("counter");
    const long value = current ? std::stol(*current) : 0;
    store.write(lock, std::to_string(value + 1));
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kPerWriter; ++i) increment();
    std::_Exit(0);
  }
  // The thread starts after the fork, so the child is copied from the process before this thread
  // exists. It also makes two writers share one process, which a lock owned by the process as a
  // whole would not keep apart.
  std::thread sibling([&] {
    for (int i = 0; i < kPerWriter; ++i) increment();
  });
  for (int i = 0; i < kPerWriter; ++i) increment();
  sibling.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Three writers add 60 each, so anything below 180 is a lost increment.
  EXPECT_EQ(store.read("counter"), std::to_string(3 * kPerWriter));
}
