#include "platform/storage/pending_output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace nimbrel {

namespace {

// Twelve random lower-case hexadecimal digits; a clock-and-counter mix if the kernel has no
// randomness to give (the exclusive create still refuses any name that exists).
std::string randomTag() {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const auto mix =
        static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        ++counter;
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (const unsigned char b : bytes) {
    tag.push_back(kHex[b >> 4]);
    tag.push_back(kHex[b & 15]);
  }
  return tag;
}

void fsyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename has happened either way; this only hastens it to the disk
  ::close(fd);
}

}  // namespace

PendingOutputFile::PendingOutputFile(std::string destination) : destination_(std::move(destination)) {
  const std::filesystem::path target(destination_);
  if (!target.has_filename()) {
    fail("cannot create a temporary file beside it", EISDIR);
    return;
  }
  int lastError = 0;
  // A name already taken (by a leftover or by something planted) is skipped, never reused.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = target;
    candidate += "." + randomTag() + ".part";
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = candidate.string();
      return;
    }
    lastError = errno;
    if (lastError != EEXIST) break;
  }
  fail("cannot create a temporary file beside it", lastError);
}

PendingOutputFile::~PendingOutputFile() {
  discard();
}

bool PendingOutputFile::commit() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) {
    fail("cannot flush it to the disk", errno);
    discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail("cannot flush it to the disk", errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    fail("cannot put the finished file in place", errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  fsyncFolder(std::filesystem::path(destination_).parent_path());
  return true;
}

void PendingOutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void PendingOutputFile::fail(const std::string& what, int errorNumber) {
  if (!error_.empty()) return;  // the first failure is the cause
  error_ = what + ": " + std::strerror(errorNumber);
}

}  // namespace nimbrel
