#include "core/util/endpoints.h"

#include <cstdlib>
#include <string_view>

namespace nimbrel {

namespace {

// An override is taken only when it is an absolute URL of the expected scheme(s); anything else
// falls back to the built-in address so a stray variable can never produce an unusable link.
std::string fromEnvironment(const char* name, const char* fallback,
                            std::initializer_list<std::string_view> schemes) {
  const char* raw = std::getenv(name);
  std::string value = raw ? raw : "";
  bool schemeOk = false;
  for (auto scheme : schemes) {
    if (value.size() > scheme.size() && value.compare(0, scheme.size(), scheme) == 0) schemeOk = true;
  }
  for (char c : value) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) schemeOk = false;
  }
  if (!schemeOk) value = fallback;
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

}  // namespace

std::string hubBaseUrl() {
  return fromEnvironment("NIMBREL_HUB_URL", kDefaultHubBaseUrl, {"https://", "http://"});
}

std::string relayBaseUrl() {
  return fromEnvironment("NIMBREL_RELAY_URL", kDefaultRelayBaseUrl, {"wss://", "ws://"});
}

}  // namespace nimbrel
