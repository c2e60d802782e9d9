#include "platform/storage/folder_key_value_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace nimbrel {

namespace {

constexpr std::string_view kLockPrefix = ".lock-";
constexpr std::string_view kTempPrefix = ".tmp-";
// Never appears literally in an encoded name ('~' is outside the plain set), so it cleanly
// separates a temporary file's key part from its unique suffix.
constexpr char kTempSeparator = '~';
// Suffix of a value file kept aside because it could not be read, followed by its UTC time.
constexpr std::string_view kAsideInfix = ".unreadable-";
constexpr std::size_t kAsideTimeLength = 16;  // 20261216T104800Z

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

std::string systemError(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string describeBound(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

bool isAsideStamp(std::string_view stamp) {
  if (stamp.size() != kAsideTimeLength || stamp[8] != 'T' || stamp[15] != 'Z') return false;
  for (std::size_t i = 0; i < 15; ++i) {
    if (i != 8 && (stamp[i] < '0' || stamp[i] > '9')) return false;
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

FolderKeyValueStore::FolderKeyValueStore(std::filesystem::path directory,
                                         std::chrono::milliseconds lockWaitBound)
    : directory_(std::move(directory)), lockWaitBound_(lockWaitBound) {}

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
    : fd_(other.fd_),
      store_(other.store_),
      fileName_(std::move(other.fileName_)),
      error_(std::move(other.error_)) {
  other.fd_ = -1;
  other.store_ = nullptr;
}

FolderKeyValueStore::KeyLock& FolderKeyValueStore::KeyLock::operator=(KeyLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    store_ = other.store_;
    fileName_ = std::move(other.fileName_);
    error_ = std::move(other.error_);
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

FolderKeyValueStore::Outcome FolderKeyValueStore::ensureDirectory() const {
  std::error_code ec;
  if (std::filesystem::is_directory(directory_, ec)) return Outcome::success();
  std::filesystem::create_directories(directory_, ec);
  if (ec && !std::filesystem::is_directory(directory_)) {
    return Outcome::failure("cannot create the folder: " + ec.message());
  }
  // Values are the user's own records: keep the folder private.
  std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  return Outcome::success();
}

FolderKeyValueStore::KeyLock FolderKeyValueStore::lockKey(std::string_view key) const {
  const auto name = fileNameForKey(key);
  if (!name) return KeyLock("the key has no file name (empty or too long)");
  if (const Outcome made = ensureDirectory(); !made) return KeyLock(made.error);
  const auto path = directory_ / (std::string(kLockPrefix) + *name);
  // Non-blocking, so no special file planted at the lock file's name can stall the open.
  const int fd = openNoIntr(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return KeyLock(systemError("cannot open the lock file " + path.filename().string(), errno));
  // Poll rather than block, so a writer that never lets go (a hung process, or this process
  // through a second path to the same folder) costs a bounded wait and a clear failure.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + lockWaitBound_;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return KeyLock(systemError("cannot lock the key", error));
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      ::close(fd);
      return KeyLock("another writer held the key's lock for more than " + describeBound(lockWaitBound_));
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return KeyLock(fd, this, *name);
}

FolderKeyValueStore::Entry FolderKeyValueStore::readEntry(std::string_view key) const {
  const auto name = fileNameForKey(key);
  if (!name) return {};
  const auto path = directory_ / *name;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It changes
  // nothing for the regular files that are read below.
  const int fd = openNoIntr(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > kMaxValueBytes) {
    ::close(fd);
    return {std::nullopt, true};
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
  if (!ok || got > kMaxValueBytes) return {std::nullopt, true};
  bytes.resize(got);
  return {std::move(bytes), false};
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

FolderKeyValueStore::Outcome FolderKeyValueStore::write(const KeyLock& lock, std::string_view bytes) const {
  if (!lock.held()) return Outcome::failure(lock.error().empty() ? "the key is not locked" : lock.error());
  if (lock.store_ != this) return Outcome::failure("the key lock belongs to another store");
  if (bytes.size() > kMaxValueBytes) {
    return Outcome::failure("the value is " + std::to_string(bytes.size()) + " bytes, over the limit of " +
                            std::to_string(kMaxValueBytes));
  }
  removeStaleTemporaries(lock.fileName_);
  static std::atomic<unsigned long> counter{0};
  const std::string tempName = std::string(kTempPrefix) + lock.fileName_ + kTempSeparator +
                               std::to_string(::getpid()) + kTempSeparator + std::to_string(++counter);
  const auto tempPath = directory_ / tempName;
  const auto finalPath = directory_ / lock.fileName_;
  const int fd = openNoIntr(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Outcome::failure(systemError("cannot create a temporary file", errno));
  std::string failure;
  if (!writeAll(fd, bytes)) {
    failure = systemError("cannot write the value", errno);
  } else if (::fsync(fd) != 0) {
    failure = systemError("cannot flush the value to disk", errno);
  }
  if (::close(fd) != 0 && failure.empty()) failure = systemError("cannot write the value", errno);
  if (failure.empty() && ::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    failure = systemError("cannot replace " + lock.fileName_, errno);
  }
  if (!failure.empty()) {
    ::unlink(tempPath.c_str());
    return Outcome::failure(std::move(failure));
  }
  // The rename is durable only once the folder's entry is on disk. The new value is already in
  // place for every reader, so a failed folder sync does not make the write a failure.
  fsyncDirectory(directory_);
  return Outcome::success();
}

FolderKeyValueStore::Outcome FolderKeyValueStore::write(std::string_view key, std::string_view bytes) const {
  const KeyLock lock = lockKey(key);
  return write(lock, bytes);
}

namespace {

// A copy kept aside: its time stamp and its sequence number within that second (1 for the name
// without a number), which order the copies by age, and its file name.
struct KeptAside {
  std::string stamp;
  int sequence = 1;
  std::string name;
  bool operator<(const KeptAside& other) const {
    return std::tie(stamp, sequence) < std::tie(other.stamp, other.sequence);
  }
};

// The copies of `fileName` kept aside in `dir`, oldest first.
std::vector<KeptAside> listKeptAside(DIR* dir, const std::string& fileName) {
  const std::string prefix = fileName + std::string(kAsideInfix);
  std::vector<KeptAside> kept;
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    if (!isAsideStamp(rest.substr(0, kAsideTimeLength))) continue;
    int sequence = 1;
    if (rest.size() > kAsideTimeLength) {
      const std::string_view tail = rest.substr(kAsideTimeLength);
      if (tail.size() < 2 || tail.size() > 3 || tail[0] != '-' || tail[1] == '0') continue;
      sequence = 0;
      for (const char c : tail.substr(1)) {
        if (c < '0' || c > '9') {
          sequence = -1;
          break;
        }
        sequence = sequence * 10 + (c - '0');
      }
      if (sequence < 2) continue;
    }
    kept.push_back({std::string(rest.substr(0, kAsideTimeLength)), sequence, std::string(name)});
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace

FolderKeyValueStore::Outcome FolderKeyValueStore::keepAside(const KeyLock& lock,
                                                            std::filesystem::path* movedTo) const {
  if (!lock.held()) return Outcome::failure(lock.error().empty() ? "the key is not locked" : lock.error());
  if (lock.store_ != this) return Outcome::failure("the key lock belongs to another store");
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return Outcome::failure(systemError("cannot list the folder", errno));
  // Only holders of the key lock create or remove these names, so the listing stays true until
  // the rename below. A copy made in the same second as earlier ones takes the next number, so
  // the names keep their order of age even after the oldest have been removed.
  const std::string stamp = utcStamp();
  int sequence = 1;
  for (const KeptAside& kept : listKeptAside(dir, lock.fileName_)) {
    if (kept.stamp == stamp) sequence = std::max(sequence, kept.sequence + 1);
  }
  if (sequence > 99) {
    ::closedir(dir);
    return Outcome::failure("too many unreadable copies of " + lock.fileName_ + " kept aside this second");
  }
  std::string target = lock.fileName_ + std::string(kAsideInfix) + stamp;
  if (sequence > 1) target += "-" + std::to_string(sequence);
  if (::renameat(::dirfd(dir), lock.fileName_.c_str(), ::dirfd(dir), target.c_str()) != 0) {
    const int error = errno;
    ::closedir(dir);
    return Outcome::failure(systemError("cannot move " + lock.fileName_ + " aside", error));
  }
  ::fsync(::dirfd(dir));
  const auto kept = listKeptAside(dir, lock.fileName_);
  for (std::size_t i = 0; i + kMaxKeptAside < kept.size(); ++i) {
    ::unlinkat(::dirfd(dir), kept[i].name.c_str(), 0);
  }
  ::closedir(dir);
  if (movedTo) *movedTo = directory_ / target;
  return Outcome::success();
}

}  // namespace nimbrel
