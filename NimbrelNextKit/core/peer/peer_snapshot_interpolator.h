// Per-slot history of received state packets, sampled at render time into a smooth position,
// yaw, action flags and score. Safe to feed from the network thread while the renderer samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/peer/zero_server_state_packet.h"
#include "core/util/vec.h"

namespace nimbrel {

struct PeerSample {
  Vec3f position;
  float yaw = 0.0f;
  std::uint32_t flags = 0;
  std::int32_t score = 0;

  friend bool operator==(const PeerSample&, const PeerSample&) = default;
};

class PeerSnapshotInterpolator {
 public:
  static constexpr std::size_t kHistoryDepth = 16;
  // Extrapolation past the newest packet covers at most this many seconds of lost packets.
  static constexpr float kMaxExtrapolationSec = 0.2f;

  PeerSnapshotInterpolator() = default;
  PeerSnapshotInterpolator(const PeerSnapshotInterpolator&) = delete;
  PeerSnapshotInterpolator& operator=(const PeerSnapshotInterpolator&) = delete;

  // Keeps the packet only if its tick is newer than the newest one stored for its slot.
  void ingest(const ZeroServerStatePacket& packet);
  std::optional<PeerSample> samplePeer(std::uint8_t slot, std::uint32_t renderTimeMs) const;
  std::vector<std::uint8_t> activePeerSlots() const;
  // A copy of the stored packets per slot, oldest first.
  std::map<std::uint8_t, std::vector<ZeroServerStatePacket>> history() const;

 private:
  mutable std::mutex lock_;
  std::map<std::uint8_t, std::vector<ZeroServerStatePacket>> history_;
};

}  // namespace nimbrel
