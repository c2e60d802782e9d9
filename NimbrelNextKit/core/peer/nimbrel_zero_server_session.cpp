/*
 * Sends the local player's state through an attached match and gathers other players' states in an
 * interpolator. Outgoing state gets a running tick, is encoded and goes out if anyone is there to
 * receive it. Incoming bytes pass from the match's handler to didReceive, which checks the sender,
 * decodes and ingests. Bots go straight into the interpolator without touching the match.
 */
#include "core/peer/nimbrel_zero_server_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nimbrel {

namespace {

// Float seconds scaled to an unsigned 32-bit count, truncated toward zero. Out-of-range and NaN
// inputs saturate instead of invoking an undefined conversion.
std::uint32_t saturatingU32(float value) {
  // The negated comparison also catches NaN, which fails every ordered comparison.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

NimbrelZeroServerSession::NimbrelZeroServerSession(ZeroServerMatchMode mode) : mode_(mode) {}

NimbrelZeroServerSession::~NimbrelZeroServerSession() {
  // The handler holds a raw `this`, and the match is shared, so it may outlive the session.
  if (activeMatch_) activeMatch_->setDataHandler({});
}

void NimbrelZeroServerSession::attachMatch(std::shared_ptr<Match> match) {
  if (activeMatch_ && activeMatch_ != match) activeMatch_->setDataHandler({});
  activeMatch_ = std::move(match);
  // Published before the handler is installed, or a message arriving at once would fail the check
  // in didReceive and be lost. A null match stores null, which no sender equals.
  activeMatchId_.store(activeMatch_.get(), std::memory_order_release);
  if (activeMatch_) {
    activeMatch_->setDataHandler(
        [this](Match& from, std::span<const std::uint8_t> data) { didReceive(from, data); });
  }
}

ZeroServerStatePacket NimbrelZeroServerSession::broadcastState(std::uint8_t playerSlot, Vec3f position,
                                                               float yawRad, float pitchRad, Vec2f velocityXZ,
                                                               std::uint32_t actionFlags,
                                                               std::int32_t scoreValue,
                                                               std::uint32_t timestampMs) {
  // Unsigned arithmetic: 4294967295 + 1 wraps to 0.
  const std::uint32_t tick = localTick_.fetch_add(1, std::memory_order_relaxed) + 1;
  const ZeroServerStatePacket packet(mode_, playerSlot, tick, position, yawRad, pitchRad, velocityXZ,
                                     actionFlags, scoreValue, timestampMs);
  const auto bytes = packet.encodeBinary();
  // Counts packets built, so it rises even with no match attached.
  packetsSent_.fetch_add(1, std::memory_order_relaxed);
  if (activeMatch_ && activeMatch_->playerCount() > 0) {
    (void)activeMatch_->sendToAllUnreliable(bytes);  // unreliable by design: a lost send is not retried
  }
  return packet;
}

ZeroServerStatePacket NimbrelZeroServerSession::stepBotBackfill(std::uint8_t slot, Vec3f anchor,
                                                                float timeSec, std::int32_t score) {
  const float phase = static_cast<float>(slot) * 1.5f + 0.65f * timeSec;
  const float c = std::cos(phase);
  const float s = std::sin(phase);
  const Vec3f position{anchor.x + 3.5f * c, anchor.y, anchor.z + 3.5f * s};
  const Vec2f velocity{-2.2f * s, 2.2f * c};
  // Derived from time, not from localTick_: 2.5 s gives tick 50 and timestamp 2500, while 0 s
  // still gets tick 1.
  const std::uint32_t tick = std::max<std::uint32_t>(1, saturatingU32(timeSec * 20.0f));
  const std::uint32_t timestampMs = saturatingU32(timeSec * 1000.0f);
  const ZeroServerStatePacket packet(mode_, slot, tick, position, phase, 0.0f, velocity, 0, score,
                                     timestampMs);
  interpolator_.ingest(packet);
  packetsReceived_.fetch_add(1, std::memory_order_relaxed);
  return packet;
}

void NimbrelZeroServerSession::didReceive(Match& from, std::span<const std::uint8_t> data) {
  // Drops late messages from a replaced match. The stored pointer is compared but never
  // dereferenced.
  if (&from != activeMatchId_.load(std::memory_order_acquire)) return;
  const auto packet = ZeroServerStatePacket::decodeBinary(data);
  if (!packet) return;
  // Counted even when the interpolator then drops it as stale.
  packetsReceived_.fetch_add(1, std::memory_order_relaxed);
  interpolator_.ingest(*packet);
}

}  // namespace nimbrel
