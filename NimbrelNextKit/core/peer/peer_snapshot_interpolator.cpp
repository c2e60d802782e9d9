/*
 * Keeps a short run of packets per player slot and turns it into one pose for a requested time.
 * Packets enter through ingest in rising tick order; samplePeer then blends two neighbours,
 * repeats a lone packet, or projects the newest one forward. The methods share one map behind one
 * mutex, and results leave as copies, so callers hold nothing that a later ingest could change.
 */
#include "core/peer/peer_snapshot_interpolator.h"

#include <algorithm>

namespace nimbrel {

void PeerSnapshotInterpolator::ingest(const ZeroServerStatePacket& packet) {
  std::lock_guard guard(lock_);
  auto it = history_.find(packet.playerSlot);
  if (it == history_.end()) {
    it = history_.emplace(packet.playerSlot, std::vector<ZeroServerStatePacket>{}).first;
    // One slot beyond the depth, because the new packet is pushed before the oldest is erased; the
    // vector then never has to reallocate.
    it->second.reserve(kHistoryDepth + 1);
  }
  auto& list = it->second;
  // Duplicates and late arrivals are dropped; a tick that wrapped past 2^32 counts as older.
  if (!list.empty() && list.back().tick >= packet.tick) return;
  list.push_back(packet);
  if (list.size() > kHistoryDepth) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kHistoryDepth));
  }
}

std::optional<PeerSample> PeerSnapshotInterpolator::samplePeer(std::uint8_t slot,
                                                               std::uint32_t renderTimeMs) const {
  std::lock_guard guard(lock_);
  const auto it = history_.find(slot);
  if (it == history_.end() || it->second.empty()) return std::nullopt;
  const auto& list = it->second;
  const std::uint32_t t = renderTimeMs;

  if (list.size() == 1) {
    const auto& p = list.front();
    return PeerSample{p.position(), p.yawRad, p.actionFlags, p.scoreValue};
  }

  // Newest bracketing pair first, so overlapping timestamps resolve to the most recent pair.
  for (std::size_t i = list.size() - 1; i >= 1; --i) {
    const auto& a = list[i - 1];
    const auto& b = list[i];
    if (a.timestampMs <= t && t <= b.timestampMs) {
      // The bracket test rules out unsigned wrap here, and the floor of 1 avoids dividing by zero
      // when both stamps match. With stamps 1000 and 1050 and t = 1020, s is 20 / 50 = 0.4.
      const float span = static_cast<float>(std::max<std::uint32_t>(b.timestampMs - a.timestampMs, 1));
      const float s = std::min(static_cast<float>(t - a.timestampMs) / span, 1.0f);
      const float r = 1.0f - s;
      const Vec3f pos{a.posX * r + b.posX * s, a.posY * r + b.posY * s, a.posZ * r + b.posZ * s};
      const float yaw = a.yawRad + (b.yawRad - a.yawRad) * s;
      // Flags and score are discrete, so they come from the later packet instead of being blended.
      return PeerSample{pos, yaw, b.actionFlags, b.scoreValue};
    }
  }

  // No pair brackets t: carry the newest state forward along its horizontal velocity, briefly.
  const auto& n = list.back();
  // Widened to signed because t may lie before the newest stamp. A gap of 300 ms gives 0.3 s, cut
  // to 0.2; a negative gap becomes 0 and returns the newest state unmoved.
  const auto diffMs = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(n.timestampMs);
  float dt = static_cast<float>(diffMs) / 1000.0f;
  dt = std::clamp(dt, 0.0f, kMaxExtrapolationSec);
  const Vec3f pos{n.posX + n.velX * dt, n.posY, n.posZ + n.velZ * dt};
  return PeerSample{pos, n.yawRad, n.actionFlags, n.scoreValue};
}

std::vector<std::uint8_t> PeerSnapshotInterpolator::activePeerSlots() const {
  std::lock_guard guard(lock_);
  std::vector<std::uint8_t> slots;
  slots.reserve(history_.size());
  for (const auto& [slot, list] : history_) slots.push_back(slot);
  return slots;  // std::map iterates its keys in ascending order
}

std::map<std::uint8_t, std::vector<ZeroServerStatePacket>> PeerSnapshotInterpolator::history() const {
  std::lock_guard guard(lock_);
  return history_;
}

}  // namespace nimbrel
