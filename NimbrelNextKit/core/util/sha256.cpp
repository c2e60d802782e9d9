#include "core/util/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace nimbrel {

namespace {

// OpenSSL 3 looks an algorithm up in its provider tables on every EVP_sha256() digest call;
// fetching it once keeps a short digest in the microsecond range.
const EVP_MD* sha256Algorithm() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  return md ? md : EVP_sha256();
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  // One digest context per thread, reused: creating a context is most of the cost of a short
  // digest.
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Context context;
  Sha256Digest digest{};
  unsigned int size = 0;
  // These calls only fail when the library is unusable (allocation failure, disabled algorithm);
  // a silently wrong digest would corrupt fingerprints, so stop instead.
  if (!context.ctx || EVP_DigestInit_ex2(context.ctx, sha256Algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(context.ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.ctx, digest.data(), &size) != 1 || size != digest.size()) {
    std::abort();
  }
  return digest;
}

Sha256Digest sha256(std::string_view text) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string toLowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

}  // namespace nimbrel
