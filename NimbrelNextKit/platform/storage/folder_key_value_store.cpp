#include "platform/storage/folder_key_value_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace nimbrel {

namespace {

constexpr std::string_view kLockPrefix = ".lock-";
constexpr std::string_view kTempPrefix = ".tmp-";
// Never appears literally in an encoded name ('~' is outside the plain set), so it cleanly
// separates a temporary file's key part from its unique suffix.
constexpr char kTempSeparator = '~';

bool isPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int openNoIntr(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool fsyncDirectory(const std::filesystem::path& dir) {
  const int fd = openNoIntr(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

FolderKeyValueStore::FolderKeyValueStore(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

std::optional<std::string> FolderKeyValueStore::fileNameForKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (isPlain(c) && !(i == 0 && c == '.')) {
      name.push_back(static_cast<char>(c));
    } else {
      name.push_back('%');
      name.push_back(kHex[c >> 4]);
      name.push_back(kHex[c & 15]);
    }
    if (name.size() > kMaxFileNameBytes) return std::nullopt;
  }
  return name;
}

std::optional<std::string> FolderKeyValueStore::keyForFileName(std::string_view name) {
  std::string key;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '%') {
      if (i + 2 >= name.size()) return std::nullopt;
      const int hi = hexValue(name[i + 1]);
      const int lo = hexValue(name[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      key.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (isPlain(c) && !(i == 0 && c == '.')) {
      key.push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  // Only the canonical spelling names a key, so one key never has two files.
  if (key.empty() || fileNameForKey(key) != std::string(name)) return std::nullopt;
  return key;
}

FolderKeyValueStore::KeyLock::KeyLock(KeyLock&& other) noexcept
    : fd_(other.fd_), store_(other.store_), fileName_(std::move(other.fileName_)) {
  other.fd_ = -1;
  other.store_ = nullptr;
}

FolderKeyValueStore::KeyLock& FolderKeyValueStore::KeyLock::operator=(KeyLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    store_ = other.store_;
    fileName_ = std::move(other.fileName_);
    other.fd_ = -1;
    other.store_ = nullptr;
  }
  return *this;
}

FolderKeyValueStore::KeyLock::~KeyLock() {
  release();
}

void FolderKeyValueStore::KeyLock::release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

bool FolderKeyValueStore::ensureDirectory() const {
  std::error_code ec;
  if (std::filesystem::is_directory(directory_, ec)) return true;
  std::filesystem::create_directories(directory_, ec);
  if (ec && !std::filesystem::is_directory(directory_)) return false;
  // Values are the user's own records: keep the folder private.
  std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  return true;
}

FolderKeyValueStore::KeyLock FolderKeyValueStore::lockKey(std::string_view key) const {
  const auto name = fileNameForKey(key);
  if (!name || !ensureDirectory()) return {};
  const auto path = directory_ / (std::string(kLockPrefix) + *name);
  const int fd = openNoIntr(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return {};
  }
  return KeyLock(fd, this, *name);
}

std::optional<std::string> FolderKeyValueStore::read(std::string_view key) const {
  const auto name = fileNameForKey(key);
  if (!name) return std::nullopt;
  const auto path = directory_ / *name;
  const int fd = openNoIntr(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::size_t>(st.st_size) > kMaxValueBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  bool ok = true;
  // Read to the end rather than trusting the size: a foreign writer may still be appending.
  while (true) {
    if (got == bytes.size()) {
      if (bytes.size() >= kMaxValueBytes + 1) {
        ok = false;
        break;
      }
      bytes.resize(std::min(bytes.size() * 2 + 64, kMaxValueBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok || got > kMaxValueBytes) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

void FolderKeyValueStore::removeStaleTemporaries(const std::string& fileName) const {
  // Only writers holding the key's lock create its temporaries, so any left while we hold it
  // belong to a writer that died mid-save.
  const std::string prefix = std::string(kTempPrefix) + fileName + kTempSeparator;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with(prefix)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool FolderKeyValueStore::write(const KeyLock& lock, std::string_view bytes) const {
  if (!lock.held() || lock.store_ != this || bytes.size() > kMaxValueBytes) return false;
  removeStaleTemporaries(lock.fileName_);
  static std::atomic<unsigned long> counter{0};
  const std::string tempName = std::string(kTempPrefix) + lock.fileName_ + kTempSeparator +
                               std::to_string(::getpid()) + kTempSeparator + std::to_string(++counter);
  const auto tempPath = directory_ / tempName;
  const auto finalPath = directory_ / lock.fileName_;
  const int fd = openNoIntr(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tempPath.c_str(), finalPath.c_str()) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  // The rename is durable only once the folder's entry is on disk. The new value is already in
  // place for every reader, so a failed folder sync does not make the write a failure.
  fsyncDirectory(directory_);
  return true;
}

bool FolderKeyValueStore::write(std::string_view key, std::string_view bytes) const {
  const KeyLock lock = lockKey(key);
  return write(lock, bytes);
}

}  // namespace nimbrel
