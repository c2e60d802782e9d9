// A key-value store kept as one file per key in a folder: the local preferences store and the
// shared cross-app store are both instances of it. Values are opaque bytes.
//
// Writes replace a key's file atomically (temporary file, fsync, rename, fsync of the folder), so
// a reader sees the previous or the new value, never a mix, even if the writer is killed. Writers
// that read, merge and write back hold the key's advisory lock (flock on a lock file beside the
// value) so two processes never lose each other's update. Nothing here blocks without end: value
// files are opened without blocking and only regular files are read, and a lock another writer
// holds is waited for at most a bounded time.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

class FolderKeyValueStore {
 public:
  // Values above this size are refused on writing and count as unreadable on reading.
  static constexpr std::size_t kMaxValueBytes = 4u << 20;
  // Longest encoded file name accepted; leaves room for the temporary-file decoration.
  static constexpr std::size_t kMaxFileNameBytes = 200;
  // How long lockKey waits for a key lock that another writer holds before it gives up.
  static constexpr std::chrono::milliseconds kLockWaitBound{5000};
  // Unreadable copies of one key kept aside; older ones are removed.
  static constexpr std::size_t kMaxKeptAside = 3;

  explicit FolderKeyValueStore(std::filesystem::path directory,
                               std::chrono::milliseconds lockWaitBound = kLockWaitBound);

  // Success, or a sentence saying which step failed and the system's reason.
  struct Outcome {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
    static Outcome success() { return {true, {}}; }
    static Outcome failure(std::string why) { return {false, std::move(why)}; }
  };

  const std::filesystem::path& directory() const { return directory_; }

  // The file name that holds `key`: bytes outside [A-Za-z0-9._-], '%' and a leading '.' are
  // written as %XX, so a key can never name another folder, "." or "..", or one of the store's
  // own dot-files. Empty keys and keys whose name would be too long have no file.
  static std::optional<std::string> fileNameForKey(std::string_view key);
  // The inverse; no value for names that fileNameForKey never produces (temporary and lock files).
  static std::optional<std::string> keyForFileName(std::string_view name);

  // Exclusive advisory lock on one key, held until destruction. Locks are per open file, so they
  // exclude other threads of this process as well as other processes.
  class KeyLock {
   public:
    KeyLock() = default;
    KeyLock(KeyLock&& other) noexcept;
    KeyLock& operator=(KeyLock&& other) noexcept;
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;
    ~KeyLock();

    bool held() const { return fd_ >= 0; }
    // Why the lock is not held (empty when it is).
    const std::string& error() const { return error_; }

   private:
    friend class FolderKeyValueStore;
    KeyLock(int fd, const FolderKeyValueStore* store, std::string fileName)
        : fd_(fd), store_(store), fileName_(std::move(fileName)) {}
    explicit KeyLock(std::string error) : error_(std::move(error)) {}
    void release();

    int fd_ = -1;
    const FolderKeyValueStore* store_ = nullptr;
    std::string fileName_;
    std::string error_;
  };

  // Waits until the lock is held, for at most the store's lock wait bound. Creates the folder
  // (mode 0700) if needed. The returned lock is not held, and says why, if the key has no file
  // name, the folder or the lock file cannot be made, or another writer kept the lock too long.
  KeyLock lockKey(std::string_view key) const;

  // What a key's value file holds: the bytes when it is a readable regular file. Anything else
  // (no entry, a directory, a FIFO, a symlink) is skipped, never opened for blocking reads. A
  // regular file that cannot be read (too large, an I/O error) is marked unreadable.
  struct Entry {
    std::optional<std::string> bytes;
    bool unreadable = false;
  };
  Entry readEntry(std::string_view key) const;

  // The stored bytes, or no value if the key is absent, not a regular file, too large or
  // unreadable. Needs no lock: a value file is only ever replaced whole.
  std::optional<std::string> read(std::string_view key) const { return readEntry(key).bytes; }

  // Atomically replaces the value of the key that `lock` holds. Fails (and leaves the old value
  // in place) if the lock is not held or belongs to another store, the value is too large, or
  // any step of the write fails.
  Outcome write(const KeyLock& lock, std::string_view bytes) const;

  // Lock, write, unlock: for callers that do not merge.
  Outcome write(std::string_view key, std::string_view bytes) const;

  // Moves the value file of the key that `lock` holds aside, to "<file name>.unreadable-<UTC
  // time>" (for example ".unreadable-20261216T104800Z"; later copies of the same second add "-2",
  // "-3"...) in the same folder, then removes the oldest such copies beyond kMaxKeptAside. On
  // success `movedTo` receives the new path.
  Outcome keepAside(const KeyLock& lock, std::filesystem::path* movedTo = nullptr) const;

  std::chrono::milliseconds lockWaitBound() const { return lockWaitBound_; }

 private:
  Outcome ensureDirectory() const;
  void removeStaleTemporaries(const std::string& fileName) const;

  std::filesystem::path directory_;
  std::chrono::milliseconds lockWaitBound_;
};

}  // namespace nimbrel
