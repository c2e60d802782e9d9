/*
 * Feeds hand-made packets into the interpolator and checks what samplePeer returns for a given
 * time. Each slot keeps its own tick-ordered history of at most 16 packets. A time between two
 * stored packets gives a blend; with two or more packets and no bracketing pair, the newest packet
 * is used and projected forward for a limited time. The last test ingests and samples from two
 * threads at once.
 */
#include "core/peer/peer_snapshot_interpolator.h"

#include <gtest/gtest.h>

#include <thread>

namespace nimbrel {
namespace {

// Derives the other pose fields from x, so one number predicts the whole sample: x = 10 gives z =
// -10 and yaw = 1, with y fixed at 7.
ZeroServerStatePacket packetAt(std::uint8_t slot, std::uint32_t tick, std::uint32_t timeMs, float x,
                               float velX = 0.0f, std::uint32_t flags = 0, std::int32_t score = 0) {
  return ZeroServerStatePacket(ZeroServerMatchMode::stormRescueCoop2P, slot, tick, {x, 7.0f, -x}, x * 0.1f,
                               0.0f, {velX, 0.0f}, flags, score, timeMs);
}

// The slot must already have a history, since at() throws for an unknown key.
std::vector<std::uint32_t> ticksOf(const PeerSnapshotInterpolator& interp, std::uint8_t slot) {
  std::vector<std::uint32_t> ticks;
  const auto history = interp.history();
  for (const auto& p : history.at(slot)) ticks.push_back(p.tick);
  return ticks;
}

TEST(Interpolator, DropsStaleAndDuplicateTicks) {
  PeerSnapshotInterpolator interp;
  // Tick 5 is stored, its repeat and the older 4 are dropped, and 6 is appended.
  for (std::uint32_t tick : {5u, 5u, 4u, 6u}) interp.ingest(packetAt(1, tick, tick * 10, 0));
  EXPECT_EQ(ticksOf(interp, 1), (std::vector<std::uint32_t>{5, 6}));

  // A wrapped tick compares as older.
  interp.ingest(packetAt(1, 0, 0, 0));
  EXPECT_EQ(ticksOf(interp, 1), (std::vector<std::uint32_t>{5, 6}));
}

TEST(Interpolator, KeepsNewestSixteen) {
  PeerSnapshotInterpolator interp;
  // Twenty packets into room for sixteen push out ticks 1 to 4.
  for (std::uint32_t tick = 1; tick <= 20; ++tick) interp.ingest(packetAt(3, tick, tick, 0));
  std::vector<std::uint32_t> expected;
  for (std::uint32_t tick = 5; tick <= 20; ++tick) expected.push_back(tick);
  EXPECT_EQ(ticksOf(interp, 3), expected);
}

TEST(Interpolator, SlotsAreIndependentAndListedAscending) {
  PeerSnapshotInterpolator interp;
  EXPECT_TRUE(interp.activePeerSlots().empty());
  EXPECT_FALSE(interp.samplePeer(2, 0).has_value());
  // Slots arrive out of order, and tick 9 in slot 4 doesn't make tick 1 in the other slots stale.
  interp.ingest(packetAt(4, 9, 0, 0));
  interp.ingest(packetAt(2, 1, 0, 0));
  interp.ingest(packetAt(3, 1, 0, 0));
  EXPECT_EQ(interp.activePeerSlots(), (std::vector<std::uint8_t>{2, 3, 4}));
  EXPECT_FALSE(interp.samplePeer(5, 0).has_value());
}

TEST(Interpolator, SinglePacketIsReturnedUnchanged) {
  PeerSnapshotInterpolator interp;
  interp.ingest(packetAt(1, 1, 1000, 4.0f, 100.0f, 3, 9));
  // A lone packet is never projected: at 1100 its velocity of 100 would otherwise have moved x
  // from 4 to 14.
  for (std::uint32_t t : {0u, 1000u, 1100u, UINT32_MAX}) {
    const auto s = interp.samplePeer(1, t);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, (PeerSample{{4.0f, 7.0f, -4.0f}, 0.4f, 3, 9}));
  }
}

TEST(Interpolator, BlendsBetweenBracketingPackets) {
  PeerSnapshotInterpolator interp;
  interp.ingest(packetAt(1, 1, 1000, 0.0f, 0.0f, 1, 10));
  interp.ingest(packetAt(1, 2, 1100, 10.0f, 0.0f, 2, 20));

  struct Case {
    std::uint32_t t;
    float x;
    std::uint32_t flags;
    std::int32_t score;
  };
  // Position and yaw blend, but flags and score come whole from the newer packet, even at 1000
  // where the position is entirely the older one's.
  for (const Case& c : {Case{1050, 5.0f, 2, 20}, Case{1100, 10.0f, 2, 20}, Case{1000, 0.0f, 2, 20}}) {
    SCOPED_TRACE(c.t);
    const auto s = interp.samplePeer(1, c.t);
    ASSERT_TRUE(s.has_value());
    EXPECT_FLOAT_EQ(s->position.x, c.x);
    EXPECT_FLOAT_EQ(s->position.y, 7.0f);
    EXPECT_FLOAT_EQ(s->position.z, -c.x);
    EXPECT_FLOAT_EQ(s->yaw, c.x * 0.1f);
    EXPECT_EQ(s->flags, c.flags);
    EXPECT_EQ(s->score, c.score);
  }
}

TEST(Interpolator, YawBlendsWithoutWrapping) {
  PeerSnapshotInterpolator interp;
  auto a = packetAt(1, 1, 0, 0);
  auto b = packetAt(1, 2, 100, 0);
  a.yawRad = 3.0f;
  b.yawRad = -3.0f;
  interp.ingest(a);
  interp.ingest(b);
  // The plain average of 3 and -3 is 0. Taking the short way round the circle would give an angle
  // near pi instead.
  EXPECT_FLOAT_EQ(interp.samplePeer(1, 50)->yaw, 0.0f);
}

TEST(Interpolator, EqualTimestampsGiveTheOlderPosition) {
  PeerSnapshotInterpolator interp;
  interp.ingest(packetAt(1, 1, 1000, 2.0f));
  interp.ingest(packetAt(1, 2, 1000, 8.0f));
  // The pair spans no time, so a blend factor would divide by zero; the older packet's x of 2 is
  // the defined answer.
  EXPECT_FLOAT_EQ(interp.samplePeer(1, 1000)->position.x, 2.0f);
}

TEST(Interpolator, NewestPairWinsWhenTimestampsOverlap) {
  PeerSnapshotInterpolator interp;
  interp.ingest(packetAt(1, 1, 1000, 0.0f));
  interp.ingest(packetAt(1, 2, 1200, 20.0f));
  interp.ingest(packetAt(1, 3, 1000, 40.0f));  // a sender whose clock stepped back
  interp.ingest(packetAt(1, 4, 1200, 60.0f));
  // Both 1000-to-1200 pairs bracket 1100. The older would give x = 10, the newer gives 50, so the
  // search has to favour the latest packets.
  EXPECT_FLOAT_EQ(interp.samplePeer(1, 1100)->position.x, 50.0f);
}

TEST(Interpolator, ExtrapolatesHorizontallyForAtMostTwoTenths) {
  PeerSnapshotInterpolator interp;
  interp.ingest(packetAt(1, 1, 1000, 0.0f));
  interp.ingest(packetAt(1, 2, 1100, 10.0f, 5.0f, 4, 40));
  struct Case {
    std::uint32_t t;
    float x;
  };
  // At 1150 the newest packet has moved 0.05 s x 5 = 0.25. Later times stop at 0.2 s, or 1.0 in
  // total. A time before the history isn't projected backwards and returns the newest packet's x
  // of 10, not the oldest's 0.
  for (const Case& c : {Case{1150, 10.25f}, Case{5000, 11.0f}, Case{900, 10.0f}, Case{UINT32_MAX, 11.0f}}) {
    SCOPED_TRACE(c.t);
    const auto s = interp.samplePeer(1, c.t);
    ASSERT_TRUE(s.has_value());
    EXPECT_FLOAT_EQ(s->position.x, c.x);
    EXPECT_FLOAT_EQ(s->position.y, 7.0f);
    EXPECT_FLOAT_EQ(s->position.z, -10.0f);  // velZ is 0
    EXPECT_FLOAT_EQ(s->yaw, 1.0f);
    EXPECT_EQ(s->flags, 4u);
    EXPECT_EQ(s->score, 40);
  }
}

TEST(Interpolator, ConcurrentIngestAndSampleStayConsistent) {
  PeerSnapshotInterpolator interp;
  // Ticks go round slots 0 to 3, so each slot sees rising ticks and 5000 packets.
  std::thread writer([&] {
    for (std::uint32_t tick = 1; tick <= 20000; ++tick)
      interp.ingest(packetAt(static_cast<std::uint8_t>(tick % 4), tick, tick, 1.0f));
  });
  int samples = 0;
  for (int i = 0; i < 20000; ++i) {
    // A slot may still be empty here, depending on how far the writer has got. Any sample that
    // exists must have x = 1, because every packet has x = 1 and no velocity; another value would
    // mean a half-written packet was read.
    if (auto s = interp.samplePeer(static_cast<std::uint8_t>(i % 4), static_cast<std::uint32_t>(i))) {
      ASSERT_FLOAT_EQ(s->position.x, 1.0f);
      ++samples;
    }
  }
  writer.join();
  EXPECT_EQ(interp.activePeerSlots(), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  const auto history = interp.history();
  for (const auto& [slot, list] : history) EXPECT_EQ(list.size(), 16u);
  (void)samples;
}

}  // namespace
}  // namespace nimbrel
