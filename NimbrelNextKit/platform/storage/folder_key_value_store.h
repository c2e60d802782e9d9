// A key-value store kept as one file per key in a folder: the local preferences store and the
// shared cross-app store are both instances of it. Values are opaque bytes.
//
// Writes replace a key's file atomically (temporary file, fsync, rename, fsync of the folder), so
// a reader sees the previous or the new value, never a mix, even if the writer is killed. Writers
// that read, merge and write back hold the key's advisory lock (flock on a lock file beside the
// value) so two processes never lose each other's update.
#pragma once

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

  explicit FolderKeyValueStore(std::filesystem::path directory);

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

   private:
    friend class FolderKeyValueStore;
    KeyLock(int fd, const FolderKeyValueStore* store, std::string fileName)
        : fd_(fd), store_(store), fileName_(std::move(fileName)) {}
    void release();

    int fd_ = -1;
    const FolderKeyValueStore* store_ = nullptr;
    std::string fileName_;
  };

  // Blocks until the lock is held. Creates the folder (mode 0700) if needed. The returned lock
  // is not held if the key has no file name or the folder cannot be created.
  KeyLock lockKey(std::string_view key) const;

  // The stored bytes, or no value if the key is absent, not a regular file, too large or
  // unreadable. Needs no lock: a value file is only ever replaced whole.
  std::optional<std::string> read(std::string_view key) const;

  // Atomically replaces the value of the key that `lock` holds. Returns false (and leaves the old
  // value in place) if the lock is not held or belongs to another store, the value is too large,
  // or any step of the write fails.
  bool write(const KeyLock& lock, std::string_view bytes) const;

  // Lock, write, unlock: for callers that do not merge.
  bool write(std::string_view key, std::string_view bytes) const;

 private:
  bool ensureDirectory() const;
  void removeStaleTemporaries(const std::string& fileName) const;

  std::filesystem::path directory_;
};

}  // namespace nimbrel
