// Base URLs of the maker's hub (https) and relay (wss) services. Built-in defaults can be
// replaced by the environment variables NIMBREL_HUB_URL and NIMBREL_RELAY_URL, for tests and for
// people who host their own hub. Returned without a trailing slash.
#pragma once

#include <string>

namespace nimbrel {

inline constexpr const char* kDefaultHubBaseUrl = "https://hub.nimbrel.dev";
inline constexpr const char* kDefaultRelayBaseUrl = "wss://relay.nimbrel.dev";

std::string hubBaseUrl();
std::string relayBaseUrl();

}  // namespace nimbrel
