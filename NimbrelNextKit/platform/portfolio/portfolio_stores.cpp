#include "platform/portfolio/portfolio_stores.h"

#include <chrono>
#include <system_error>

#include "platform/storage/store_locations.h"

namespace nimbrel {

PortfolioStores PortfolioStores::standard() {
  return {FolderKeyValueStore(localStoreDirectory()), FolderKeyValueStore(sharedStoreDirectory())};
}

bool PortfolioStores::sameFolder() const {
  std::error_code ec;
  const auto a = std::filesystem::weakly_canonical(local.directory(), ec);
  if (ec) return local.directory() == cloud.directory();
  const auto b = std::filesystem::weakly_canonical(cloud.directory(), ec);
  if (ec) return local.directory() == cloud.directory();
  return a == b;
}

PortfolioStores::Copies PortfolioStores::read(std::string_view key) const {
  Copies copies;
  copies.local = local.read(key);
  copies.cloud = sameFolder() ? copies.local : cloud.read(key);
  return copies;
}

bool PortfolioStores::mergeAndWrite(
    std::string_view key,
    const std::function<std::optional<std::string>(const Copies& stored)>& merge) const {
  const bool single = sameFolder();
  const auto localLock = local.lockKey(key);
  FolderKeyValueStore::KeyLock cloudLock;
  if (!single) cloudLock = cloud.lockKey(key);
  // A store that cannot be locked (say, a read-only folder) is still read and merged from, and
  // the other store is still written.
  const Copies stored = read(key);
  const auto bytes = merge(stored);
  if (!bytes) return false;
  bool ok = localLock.held() && (single || cloudLock.held());
  if (localLock.held() && stored.local != bytes) ok = local.write(localLock, *bytes) && ok;
  if (!single && cloudLock.held() && stored.cloud != bytes) ok = cloud.write(cloudLock, *bytes) && ok;
  return ok;
}

double nowEpochSec() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace nimbrel
