// The live-sync wire format: each message is one share code followed by a line feed, in each
// direction of a TCP connection. Also the bridge's status lines, so that every front end words
// them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel {

// The DNS-SD service type that hosts advertise and browsers look for.
inline constexpr std::string_view kLiveSyncServiceType = "_nimbrel-sync._tcp";

// The frame that carries a share code: its bytes and a line feed.
std::vector<std::uint8_t> liveSyncFrame(std::string_view shareCode);

// The blueprint in one received frame (with or without its line feed), or nothing when the bytes
// are not UTF-8 or not a share code that decodes.
std::optional<Nimbrel3DBlueprint> decodeLiveSyncFrame(std::span<const std::uint8_t> frame);

bool isWellFormedUtf8(std::string_view text);

namespace LiveSyncStatus {

inline constexpr std::string_view kIdle = "Local Sync Idle";
inline constexpr std::string_view kScanningStarted = "Scanning local Wi-Fi...";
inline constexpr std::string_view kScanningNoneFound = "Scanning Wi-Fi for Nimbrel Mac/iPad...";

std::string unavailable(std::string_view reason);                // "Bonjour unavailable: ..."
std::string hostStarting(std::string_view label);                // "Starting Bonjour Host (...)..."
std::string hosting(std::string_view label);                     // "Hosting Live Sync (...)"
std::string hostStopped(std::string_view reason);                // "Host stopped: ..."
std::string synced(std::string_view title);                      // "Synced live: ..."
std::string found(std::size_t count);                            // "Found N Nimbrel device(s)", or scanning
std::string broadcasted(std::int64_t bytes, std::size_t peers);  // "Broadcasted N B to K peer(s)"
std::string connecting(std::string_view peer);                   // "Connecting to ..."
std::string connected(std::string_view peer);                    // "Connected to ..."
std::string cannotConnect(std::string_view peer, std::string_view reason);

}  // namespace LiveSyncStatus

}  // namespace nimbrel
