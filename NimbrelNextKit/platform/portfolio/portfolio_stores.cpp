#include "platform/portfolio/portfolio_stores.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/storage/store_locations.h"

namespace nimbrel {

PortfolioStores PortfolioStores::standard() {
  return {FolderKeyValueStore(localStoreDirectory()), FolderKeyValueStore(sharedStoreDirectory())};
}

bool PortfolioStores::sameFolder() const {
  struct stat a {};
  struct stat b {};
  const bool haveLocal = ::stat(local.directory().c_str(), &a) == 0;
  const bool haveCloud = ::stat(cloud.directory().c_str(), &b) == 0;
  if (haveLocal && haveCloud) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  // A folder that exists cannot be the same as one that does not.
  if (haveLocal != haveCloud) return false;
  // Neither exists yet: compare where the paths lead.
  std::error_code ec;
  const auto x = std::filesystem::weakly_canonical(local.directory(), ec);
  if (ec) return local.directory() == cloud.directory();
  const auto y = std::filesystem::weakly_canonical(cloud.directory(), ec);
  if (ec) return local.directory() == cloud.directory();
  return x == y;
}

PortfolioStores::Copies PortfolioStores::read(std::string_view key) const {
  Copies copies;
  copies.local = local.read(key);
  copies.cloud = sameFolder() ? copies.local : cloud.read(key);
  return copies;
}

namespace {

// Stores `bytes` under the key that `lock` holds, keeping an unreadable stored copy aside first.
void storeInto(const FolderKeyValueStore& store, const char* storeName, std::string_view key,
               const FolderKeyValueStore::KeyLock& lock, const FolderKeyValueStore::Entry& stored,
               bool undecodable, const std::optional<std::string>& bytes, StoreWriteStatus::Store& result) {
  if (!lock.held()) {
    result.reason = lock.error();
    return;
  }
  if (!bytes) {
    result.reason = "the record could not be encoded";
    return;
  }
  if (stored.bytes == bytes) {
    result.written = true;
    return;
  }
  // The format and the other apps rely on an unreadable copy being replaced; a copy written by a
  // newer or broken writer is still the user's data, so it is kept beside the new one.
  if (stored.unreadable || (stored.bytes && undecodable)) {
    std::filesystem::path aside;
    if (const auto kept = store.keepAside(lock, &aside); !kept) {
      result.reason = "its unreadable copy could not be kept aside: " + kept.error;
      return;
    }
    std::fprintf(stderr, "nimbrel: the %s's copy of %.*s could not be read; kept it as %s and replaced it\n",
                 storeName, static_cast<int>(key.size()), key.data(), aside.c_str());
  }
  const auto written = store.write(lock, *bytes);
  result.written = written.ok;
  result.reason = written.error;
}

}  // namespace

StoreWriteStatus PortfolioStores::mergeAndWrite(
    std::string_view key, const std::function<Merged(const Copies& stored)>& merge) const {
  StoreWriteStatus status;
  status.key = std::string(key);
  status.local.directory = local.directory();
  status.cloud.directory = cloud.directory();

  const auto localLock = local.lockKey(key);
  // Compared once the local folder exists: a shared folder that is the local one by another path
  // must not be locked a second time, since that lock would wait for this process's own.
  const bool single = sameFolder();
  status.oneFolder = single;
  FolderKeyValueStore::KeyLock cloudLock;
  if (!single) cloudLock = cloud.lockKey(key);

  // A store that cannot be locked (a hung writer, a folder that cannot be created) is still read
  // and merged from, and the other store is still written.
  const auto localEntry = local.readEntry(key);
  const auto cloudEntry = single ? localEntry : cloud.readEntry(key);
  const Merged merged = merge(Copies{localEntry.bytes, cloudEntry.bytes});

  if (single) {
    storeInto(local, "local store", key, localLock, localEntry,
              merged.localUnreadable || merged.cloudUnreadable, merged.bytes, status.local);
    status.cloud.written = status.local.written;
    status.cloud.reason = status.local.reason;
  } else {
    storeInto(local, "local store", key, localLock, localEntry, merged.localUnreadable, merged.bytes,
              status.local);
    storeInto(cloud, "shared store", key, cloudLock, cloudEntry, merged.cloudUnreadable, merged.bytes,
              status.cloud);
  }
  if (!status.ok()) {
    std::fprintf(stderr, "nimbrel: %.*s %s\n", static_cast<int>(key.size()), key.data(),
                 status.describe().c_str());
  }
  return status;
}

double nowEpochSec() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace nimbrel
