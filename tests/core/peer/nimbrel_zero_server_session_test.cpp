/*
 * Exercises a session's three ways of handling state packets: broadcasting the local player,
 * receiving bytes from the attached match, and filling a slot with a bot. An in-memory match takes
 * the place of the network, keeping what the session sends and pushing bytes through the handler
 * that attachMatch installed. Received and bot packets feed the session's interpolator, so the
 * tests read its per-slot history together with the sent and received counters. Counting and
 * storing are separate: a duplicate tick raises the counter but adds nothing to the history.
 */
#include "core/peer/nimbrel_zero_server_session.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nimbrel {
namespace {

// An in-process match: records what the session sends and lets the test deliver messages.
class LoopbackMatch : public Match {
 public:
  explicit LoopbackMatch(std::size_t players) : players_(players) {}
  std::size_t playerCount() const override { return players_; }
  // The data is recorded before the result is chosen, so a send that reports failure still shows
  // up in sent.
  bool sendToAllUnreliable(std::span<const std::uint8_t> data) override {
    sent.emplace_back(data.begin(), data.end());
    return !failSends;
  }
  void setDataHandler(DataHandler handler) override { handler_ = std::move(handler); }

  bool hasHandler() const { return static_cast<bool>(handler_); }
  // Runs the handler synchronously on the caller's thread and passes this match as the sender,
  // which lets the session tell its active match from another. Without a handler the data is
  // dropped.
  void deliver(std::span<const std::uint8_t> data) {
    if (handler_) handler_(*this, data);
  }

  // No lock guards this list. The concurrency test uses a match with no players, so its threads
  // never append here.
  std::vector<std::vector<std::uint8_t>> sent;
  bool failSends = false;

 private:
  std::size_t players_;
  DataHandler handler_;
};

// A valid packet from slot 1 with timestamps 50 ms apart per tick: tick 3 carries 150 ms.
ZeroServerStatePacket remotePacket(std::uint32_t tick) {
  return ZeroServerStatePacket(ZeroServerMatchMode::stormRescueCoop2P, 1, tick, {1, 2, 3}, 0, 0, {0, 0}, 0, 5,
                               tick * 50);
}

TEST(Session, FreshSessionCountsBroadcastsWithoutAMatch) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::golfMatchPlay1v1);
  EXPECT_EQ(session.packetsSent(), 0);
  EXPECT_EQ(session.packetsReceived(), 0);
  EXPECT_EQ(session.activeMatch(), nullptr);

  const auto first = session.broadcastState(1, {1, 2, 3}, 0.5f, 0.1f, {2, 3}, 7, 11, 1234);
  EXPECT_EQ(first.tick, 1u);
  EXPECT_EQ(first.modeRaw, 2);
  EXPECT_EQ(first.playerSlot, 1);
  EXPECT_EQ(first.timestampMs, 1234u);
  // The session numbers its own broadcasts, starting at 1 and rising by one per call.
  EXPECT_EQ(session.broadcastState(1, {}, 0, 0, {}, 0, 0, 0).tick, 2u);
  EXPECT_EQ(session.packetsSent(), 2);
  // The local player's broadcasts don't enter the interpolator, which would otherwise list slot 1
  // as a peer.
  EXPECT_TRUE(session.interpolator().activePeerSlots().empty());
}

TEST(Session, SendsEncodedPacketOnlyWhenTheMatchHasPlayers) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  auto empty = std::make_shared<LoopbackMatch>(0);
  session.attachMatch(empty);
  session.broadcastState(1, {}, 0, 0, {}, 0, 0, 0);
  EXPECT_TRUE(empty->sent.empty());
  // The counter follows broadcasts, not deliveries: it rises although nothing reached the match.
  EXPECT_EQ(session.packetsSent(), 1);

  auto full = std::make_shared<LoopbackMatch>(3);
  full->failSends = true;  // failures are swallowed but the packet still counts
  session.attachMatch(full);
  // Attaching a new match must clear the handler on the old one, or the old match could go on
  // delivering into this session.
  EXPECT_FALSE(empty->hasHandler());
  const auto packet = session.broadcastState(2, {4, 5, 6}, 1, 0, {}, 0, 0, 99);
  ASSERT_EQ(full->sent.size(), 1u);
  EXPECT_EQ(ZeroServerStatePacket::decodeBinary(full->sent[0]), packet);
  EXPECT_EQ(session.packetsSent(), 2);
}

TEST(Session, ReceivesOnlyValidPacketsFromTheActiveMatch) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  auto match = std::make_shared<LoopbackMatch>(1);
  session.attachMatch(match);

  const auto good = remotePacket(3).encodeBinary();
  // One byte short of the 48-byte packet.
  match->deliver(std::span(good).first(47));
  auto badMagic = good;
  // The first wire byte is normally 0x4D, so this turns the magic from 0x4E4D into 0x4E4E.
  badMagic[0] = 0x4E;
  match->deliver(badMagic);
  EXPECT_EQ(session.packetsReceived(), 0);

  match->deliver(good);
  match->deliver(good);  // counted twice, stored once
  EXPECT_EQ(session.packetsReceived(), 2);
  EXPECT_EQ(session.interpolator().history().at(1).size(), 1u);

  LoopbackMatch stranger(1);
  // The packet is valid and its tick 4 is newer than the stored 3, so the sender is the one reason
  // to refuse it. Had it been accepted, it would be the last history entry.
  session.didReceive(stranger, remotePacket(4).encodeBinary());
  EXPECT_EQ(session.packetsReceived(), 2);
  EXPECT_EQ(session.interpolator().history().at(1).back().tick, 3u);
}

TEST(Session, DetachesItsHandlerWhenDestroyed) {
  auto match = std::make_shared<LoopbackMatch>(1);
  {
    // The inner scope ends the session while the test still holds the match, the order in which a
    // leftover handler would point at a dead object.
    NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
    session.attachMatch(match);
    EXPECT_TRUE(match->hasHandler());
  }
  EXPECT_FALSE(match->hasHandler());
  match->deliver(remotePacket(1).encodeBinary());  // must not reach the destroyed session
}

TEST(Session, BotCirclesItsAnchor) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  const auto p = session.stepBotBackfill(2, {0.8f, 2.0f, 0.8f}, 1.0f, 100);
  // The bot sits 3.5 from its anchor at angle 3.65 rad: x = 0.8 + 3.5 cos 3.65 = -2.2573 and z =
  // 0.8 + 3.5 sin 3.65 = -0.9038. Its velocity has length 2.2 at right angles to that radius, and
  // the yaw equals the angle.
  EXPECT_NEAR(p.posX, -2.2573f, 1e-4f);
  EXPECT_EQ(p.posY, 2.0f);
  EXPECT_NEAR(p.posZ, -0.9038f, 1e-4f);
  EXPECT_NEAR(p.velX, 1.0709f, 1e-4f);
  EXPECT_NEAR(p.velZ, -1.9217f, 1e-4f);
  EXPECT_FLOAT_EQ(p.yawRad, 3.65f);
  EXPECT_EQ(p.pitchRad, 0.0f);
  EXPECT_EQ(p.actionFlags, 0u);
  EXPECT_EQ(p.scoreValue, 100);
  EXPECT_EQ(p.tick, 20u);
  EXPECT_EQ(p.timestampMs, 1000u);
  EXPECT_EQ(p.modeRaw, 3);
  EXPECT_EQ(p.playerSlot, 2);
  // Bot packets count as received rather than sent.
  EXPECT_EQ(session.packetsSent(), 0);
}

TEST(Session, BotTicksAndTimestampsFollowSessionTime) {
  struct Case {
    float timeSec;
    std::uint32_t tick;
    std::uint32_t timestampMs;
  };
  // Ticks run at 20 per second with a floor of 1: 0.12 s gives 2.4, cut to 2, and 0.04 s gives
  // 0.8, raised to 1. Negative time yields timestamp 0, and huge values stop at UINT32_MAX instead
  // of overflowing the conversion.
  for (const Case& c : {Case{0.04f, 1, 40}, Case{0.12f, 2, 120}, Case{0.0f, 1, 0}, Case{-5.0f, 1, 0},
                        Case{1.0e12f, UINT32_MAX, UINT32_MAX}}) {
    SCOPED_TRACE(c.timeSec);
    NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
    const auto p = session.stepBotBackfill(1, {}, c.timeSec, 0);
    EXPECT_EQ(p.tick, c.tick);
    EXPECT_EQ(p.timestampMs, c.timestampMs);
  }
}

TEST(Session, RepeatedBackfillCountsButStoresOnce) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  session.stepBotBackfill(3, {}, 2.0f, 0);
  // The same session time gives the same tick, 40, so the interpolator drops the second packet as
  // a duplicate.
  session.stepBotBackfill(3, {}, 2.0f, 0);
  EXPECT_EQ(session.packetsReceived(), 2);
  EXPECT_EQ(session.interpolator().history().at(3).size(), 1u);
}

TEST(Session, ExpeditionCrewBackfill) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  session.stepBotBackfill(2, {0.8f, 2.0f, 0.8f}, 1.0f, 100);
  session.stepBotBackfill(3, {1.2f, 2.0f, 0.8f}, 1.0f, 100);
  session.stepBotBackfill(4, {1.6f, 2.0f, 0.8f}, 1.0f, 100);
  EXPECT_EQ(session.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{2, 3, 4}));
  EXPECT_EQ(session.packetsReceived(), 3);
  const auto history = session.interpolator().history();
  for (const auto& [slot, list] : history) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tick, 20u);
    EXPECT_EQ(list[0].timestampMs, 1000u);
  }
}

// Three threads share one session: one delivers slot 1, one steps a bot in slot 2, and this one
// broadcasts. A lost update in either counter would break the exact totals at the end.
TEST(Session, CountersHoldUpUnderConcurrentSendAndReceive) {
  NimbrelZeroServerSession session(ZeroServerMatchMode::stormRescueCoop2P);
  auto match = std::make_shared<LoopbackMatch>(0);
  session.attachMatch(match);
  constexpr int kCount = 5000;
  std::thread network([&] {
    for (int i = 1; i <= kCount; ++i)
      match->deliver(remotePacket(static_cast<std::uint32_t>(i)).encodeBinary());
  });
  std::thread bots([&] {
    // Each step advances 0.05 s, one tick. The first two iterations both land on tick 1, yet both
    // are counted.
    for (int i = 0; i < kCount; ++i) session.stepBotBackfill(2, {}, static_cast<float>(i) * 0.05f, 0);
  });
  std::uint32_t lastTick = 0;
  for (int i = 0; i < kCount; ++i) lastTick = session.broadcastState(0, {}, 0, 0, {}, 0, 0, 0).tick;
  // Both threads must finish before the received total is final.
  network.join();
  bots.join();
  EXPECT_EQ(lastTick, static_cast<std::uint32_t>(kCount));
  EXPECT_EQ(session.packetsSent(), kCount);
  EXPECT_EQ(session.packetsReceived(), 2 * kCount);
}

}  // namespace
}  // namespace nimbrel
