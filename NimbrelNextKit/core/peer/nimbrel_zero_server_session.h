// Serverless co-op session: stamps and sends the local player's state to every player of an
// attached match, feeds valid packets that arrive into its interpolator, and synthesises bots
// for slots no person fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "core/peer/match.h"
#include "core/peer/peer_snapshot_interpolator.h"
#include "core/peer/zero_server_match_mode.h"
#include "core/peer/zero_server_state_packet.h"
#include "core/util/vec.h"

namespace nimbrel {

class NimbrelZeroServerSession {
 public:
  explicit NimbrelZeroServerSession(ZeroServerMatchMode mode);
  ~NimbrelZeroServerSession();
  NimbrelZeroServerSession(const NimbrelZeroServerSession&) = delete;
  NimbrelZeroServerSession& operator=(const NimbrelZeroServerSession&) = delete;

  ZeroServerMatchMode mode() const { return mode_; }
  PeerSnapshotInterpolator& interpolator() { return interpolator_; }
  const PeerSnapshotInterpolator& interpolator() const { return interpolator_; }
  std::int64_t packetsSent() const { return packetsSent_.load(std::memory_order_relaxed); }
  std::int64_t packetsReceived() const { return packetsReceived_.load(std::memory_order_relaxed); }
  const std::shared_ptr<Match>& activeMatch() const { return activeMatch_; }

  // Replaces any earlier match (which stops delivering to this session) and starts receiving
  // from the new one. attachMatch and broadcastState belong to the owner's thread.
  void attachMatch(std::shared_ptr<Match> match);

  // Builds the next local packet (ticks start at 1 and wrap), counts it, and sends it when a
  // match with players is attached. Send failures are not reported.
  ZeroServerStatePacket broadcastState(std::uint8_t playerSlot, Vec3f position, float yawRad, float pitchRad,
                                       Vec2f velocityXZ, std::uint32_t actionFlags, std::int32_t scoreValue,
                                       std::uint32_t timestampMs);

  // A bot circling `anchor` (radius 3.5, 0.65 rad/s), ingested and counted like a received packet.
  // timeSec is meant to be in [0, 2^32 ms); values outside saturate to that range.
  ZeroServerStatePacket stepBotBackfill(std::uint8_t slot, Vec3f anchor, float timeSec, std::int32_t score);

  // A message delivered by `from`; anything but a valid packet from the active match is ignored.
  void didReceive(Match& from, std::span<const std::uint8_t> data);

 private:
  const ZeroServerMatchMode mode_;
  PeerSnapshotInterpolator interpolator_;
  // Counters and tick are touched by the owner's thread and by the match's delivery thread.
  std::atomic<std::int64_t> packetsSent_{0};
  std::atomic<std::int64_t> packetsReceived_{0};
  std::atomic<std::uint32_t> localTick_{0};
  std::shared_ptr<Match> activeMatch_;
  // Identity of activeMatch_ for the delivery thread, which must not touch the shared_ptr.
  std::atomic<const Match*> activeMatchId_{nullptr};
};

}  // namespace nimbrel
