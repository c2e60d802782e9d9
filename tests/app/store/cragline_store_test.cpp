/*
 * Tests the store's own state and physics, with no sound player or workspace attached: starting
 * values, what each action does to numbers, banner and change signals, and how a frame moves the
 * ropes and the crate. Each test builds its own store, drives it with actions and step(), and
 * reads the getters. The physics tests recompute the expected result beside the store and compare
 * it exactly. Two tests replay one scripted session and dump the state to bytes, one to compare
 * two stores and one to compare with a pinned hash.
 */
#include "cragline_store.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/util/fnv1a.h"

namespace cragline {
namespace {

using nimbrel::Vec3f;

// The default locale is process-wide and banners group digits by it. Setting it before each test
// undoes the German locale that HaulBannerFollowsTheCurrentLocale leaves behind.
class CraglineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here, while two NaNs with
// the same bits match.
void expectSameBits(const Vec3f& a, const Vec3f& b) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.x), std::bit_cast<std::uint32_t>(b.x));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.y), std::bit_cast<std::uint32_t>(b.y));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.z), std::bit_cast<std::uint32_t>(b.z));
}

// Every simulated byte of the store: rope nodes and their history, every body field, the clock
// and the counters, appended field by field (no padding).
std::string simulationBytes(const CraglineStore& store) {
  std::string bytes;
  // Copies the raw bytes of one value, so it must be given plain scalars only. A whole struct
  // could bring in padding with undefined contents, which is why vectors and the crate are taken
  // apart first.
  auto add = [&bytes](const auto& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  auto addVec = [&add](const Vec3f& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  };
  for (const auto* rope : {&store.climbingRope(), &store.haulRope()}) {
    for (const Vec3f& p : rope->nodes()) addVec(p);
    for (const Vec3f& p : rope->prevNodes()) addVec(p);
    add(rope->segmentLengthM());
  }
  // The order of these appends is part of the pinned hash: adding, removing or moving a field
  // changes it even when the simulation behaves the same.
  const nimbrel::CoopSharedCargoBody& b = store.cargoBody();
  addVec(b.position);
  addVec(b.velocity);
  add(b.pitchRad);
  add(b.rollRad);
  add(b.yawRad);
  addVec(b.angularVel);
  add(b.integrity01);
  add(b.currentValueUSD);
  add(b.crackCount);
  add(b.isShattered);
  add(b.gravityMPS2);
  add(store.simTime());
  add(store.altitudeMeters());
  add(store.pitonCount());
  add(store.belayLocked());
  add(store.windKnots());
  add(store.rockfallCounter());
  add(store.haulHeightMeters());
  bytes += store.statusBanner().toStdString();
  return bytes;
}

// 600 frames of varying length with every action sprinkled in, including frame hitches.
void runScriptedSession(CraglineStore& store) {
  // Counting from 1 keeps all the actions from firing on the first frame. The four intervals are
  // primes whose products are far above 600, so no two actions share a frame. In total there are 6
  // gusts, 4 pitons, 11 hauls and 2 belay toggles.
  for (int frame = 1; frame <= 600; ++frame) {
    if (frame % 97 == 0) store.triggerAlpineGustAndRockfall();
    if (frame % 131 == 0) store.placePiton();
    if (frame % 53 == 0) store.haulExpeditionPack();
    if (frame % 211 == 0) store.toggleBelayLock();
    // Normal frames run from about 0.0167 to 0.0247 s. The five hitches of 0.25 s exceed the frame
    // limit, so step() cuts each to 0.033.
    const float dt = frame % 120 == 0 ? 0.25f : 1.0f / 60.0f + 0.002f * static_cast<float>(frame % 5);
    store.step(dt);
  }
}

TEST_F(CraglineStoreTest, NewStoreShowsTheInitialExpedition) {
  CraglineStore store;
  EXPECT_EQ(store.altitudeMeters(), 3840);
  EXPECT_EQ(store.pitonCount(), 3);
  EXPECT_TRUE(store.belayLocked());
  EXPECT_EQ(store.windKnots(), 24.0);
  EXPECT_EQ(store.crewCount(), 4);
  EXPECT_EQ(store.rockfallCounter(), 0);
  EXPECT_EQ(store.haulHeightMeters(), 2.65f);
  EXPECT_EQ(store.cargoBody().currentValueUSD, 175000);
  EXPECT_EQ(store.cargoBody().cargo, nimbrel::FragileCargoType::blackBoxRecorder);
  EXPECT_EQ(store.statusBanner(), QStringLiteral("3,840 m Summit Pitch · 4P Roped Co-Op Active"));
  // The clock of a new store already stands near 0.4, not zero, so tests that need a time read
  // simTime() first and add to it.
  EXPECT_NEAR(store.simTime(), 0.4f, 1e-5f);
  EXPECT_EQ(store.climbingRope().nodes().size(), 14u);
  EXPECT_EQ(store.haulRope().nodes().size(), 10u);

  // Qt sees the same values through the property system.
  EXPECT_EQ(store.property("altitudeMeters").toLongLong(), 3840);
  EXPECT_EQ(store.property("statusBanner").toString(), store.statusBanner());
  const auto cargo = store.property("cargoBody").value<CargoBodyState>();
  EXPECT_EQ(cargo.currentValueUSD, 175000);
  EXPECT_EQ(cargo.integrity01, 1.0f);
  EXPECT_FALSE(cargo.isShattered);
}

// The three bots arrive as received packets and nothing is sent. Slot 1 is not among the peers.
TEST_F(CraglineStoreTest, StartUpSeedsThreeBotsIntoTheCoopSession) {
  CraglineStore store;
  const auto& session = store.coopSession();
  EXPECT_EQ(session.mode(), nimbrel::ZeroServerMatchMode::stormRescueCoop2P);
  EXPECT_EQ(session.packetsReceived(), 3);
  EXPECT_EQ(session.packetsSent(), 0);
  EXPECT_EQ(session.interpolator().activePeerSlots(), (std::vector<std::uint8_t>{2, 3, 4}));
  for (const auto& [slot, packets] : session.interpolator().history()) {
    // The size is asserted before packets[0] is read. The slot is cast to int because a uint8_t
    // would print as a character.
    ASSERT_EQ(packets.size(), 1u) << int(slot);
    EXPECT_EQ(packets[0].tick, 20u);
    EXPECT_EQ(packets[0].timestampMs, 1000u);
  }
  for (int i = 0; i < 30; ++i) store.step(1.0f / 60.0f);  // frames add no bot packets
  EXPECT_EQ(session.packetsReceived(), 3);
}

TEST_F(CraglineStoreTest, StepClampsTheFrameTime) {
  // Frame time is held to 0.004..0.033 s, and NaN must land on the lower bound. std::clamp would
  // hand a NaN straight back, and it would then spread into the clock and every rope node.
  const struct {
    float dt, advance;
  } cases[] = {{0.0f, 0.004f}, {-1.0f, 0.004f}, {std::numeric_limits<float>::quiet_NaN(), 0.004f},
               {0.01f, 0.01f}, {1.0f, 0.033f},  {std::numeric_limits<float>::infinity(), 0.033f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    CraglineStore store;
    const float before = store.simTime();
    store.step(c.dt);
    // Exact equality holds only while the store advances the clock with this same single float
    // addition.
    EXPECT_EQ(store.simTime(), before + c.advance);
    // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all three.
    for (const Vec3f& p : store.haulRope().nodes()) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
  }
}

TEST_F(CraglineStoreTest, FramePinsTheRopesWhereTheFormulasPutThem) {
  for (bool slack : {false, true}) {
    CraglineStore store;
    if (slack) store.toggleBelayLock();
    store.haulExpeditionPack();  // 3.1 m: the pack hangs at 1.85
    // Same addition as in the store, so the sines below get an identical argument. The anchors are
    // placed from the time after the advance, not before it.
    const float t = store.simTime() + 1.0f / 60.0f;
    store.step(1.0f / 60.0f);
    ASSERT_EQ(store.simTime(), t);
    expectSameBits(store.climbingRope().nodes().front(), {0.85f, 4.15f + 0.04f * std::sin(0.8f * t), 0.76f});
    // The climbing rope ends where the haul rope begins, at the belay station.
    expectSameBits(store.climbingRope().nodes().back(), {-0.42f, 2.25f, 0.86f});
    expectSameBits(store.haulRope().nodes().front(), {-0.42f, 2.25f, 0.86f});
    const float sway = slack ? 0.24f : 0.06f;
    // The height keeps the store's order of operations, because 3.1f - 1.25f could round
    // differently in the last bit. A slack belay swings the pack four times as wide, 0.24 against
    // 0.06.
    expectSameBits(store.haulRope().nodes().back(),
                   {0.18f + sway * std::sin(1.3f * t), (2.65f + 0.45f) - 1.25f, 1.18f});
  }
}

TEST_F(CraglineStoreTest, SlackBelayLoosensPlayerOnesGrip) {
  // The crate of a slack store follows a 1200 N/m hold at the belay station, a locked one 2800.
  for (bool slack : {false, true}) {
    CraglineStore store;
    if (slack) store.toggleBelayLock();
    // Copied before the store steps, so both bodies start equal. This one is then stepped by hand
    // with the two grips the store should apply: player one at the belay station, and slot 2 at
    // the moving top anchor with the same 2600 hold in both cases.
    nimbrel::CoopSharedCargoBody expected = store.cargoBody();
    const float t = store.simTime() + 1.0f / 60.0f;
    const Vec3f top{0.85f, 4.15f + 0.04f * std::sin(0.8f * t), 0.76f};
    const std::array<nimbrel::CoopGrabHandle, 2> hands{
        nimbrel::CoopGrabHandle{1, {-0.2f, 0.3f, 0}, {-0.42f, 2.25f, 0.86f}, slack ? 1200.0f : 2800.0f, true},
        nimbrel::CoopGrabHandle{2, {0.2f, 0.3f, 0}, top, 2600.0f, true}};
    expected.step(hands, 0.2f, {0, 0}, 1.0f / 60.0f);
    store.step(1.0f / 60.0f);
    EXPECT_EQ(store.cargoBody(), expected) << "slack " << slack;
  }
}

TEST_F(CraglineStoreTest, PlacePitonClimbsThirtyFiveMetres) {
  CraglineStore store;
  store.placePiton();
  EXPECT_EQ(store.pitonCount(), 4);
  EXPECT_EQ(store.altitudeMeters(), 3875);
  EXPECT_EQ(store.statusBanner(), QStringLiteral("Titanium Piton #4 Anchored · 3875 m"));
  // 31 pitons in all: 3 + 31 = 34, and 3840 + 31 × 35 = 4925 m.
  for (int i = 0; i < 30; ++i) store.placePiton();  // no grouping even past four digits
  EXPECT_EQ(store.statusBanner(), QStringLiteral("Titanium Piton #34 Anchored · 4925 m"));
}

TEST_F(CraglineStoreTest, HaulingStopsAtFourPointTwoMetres) {
  CraglineStore store;
  // Each haul adds 0.45 m. The fourth would reach 4.45 and is cut to 4.2, where the fifth leaves
  // it.
  const float heights[] = {3.1f, 3.55f, 4.0f, 4.2f, 4.2f};
  for (float h : heights) {
    store.haulExpeditionPack();
    EXPECT_NEAR(store.haulHeightMeters(), h, 1e-5f);
    EXPECT_EQ(store.statusBanner(), QStringLiteral("Hauling $175,000 Expedition Pack Up Pitch!"));
  }
  EXPECT_EQ(store.haulHeightMeters(), 4.2f);
}

TEST_F(CraglineStoreTest, HaulBannerFollowsTheCurrentLocale) {
  const struct {
    QLocale locale;
    const char* banner;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "Hauling $175,000 Expedition Pack Up Pitch!"},
      {QLocale(QLocale::German, QLocale::Germany), "Hauling $175.000 Expedition Pack Up Pitch!"}};
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    CraglineStore store;
    store.haulExpeditionPack();
    EXPECT_EQ(store.statusBanner(), QString::fromUtf8(c.banner));
  }
}

// The first press starts from 24 knots, which counts as calm. The rockfall counter rises on the
// calming press as well, not only on the gusts.
TEST_F(CraglineStoreTest, GustAlternatesWithCalmAndCountsEveryRockfall) {
  CraglineStore store;
  const struct {
    double wind;
    const char* banner;
  } presses[] = {{48.0, "48 kt Crosswind & Loose Granite Rockfall!"},
                 {22.0, "Summit Wind Stabilized (22 kt)"},
                 {48.0, "48 kt Crosswind & Loose Granite Rockfall!"}};
  qint64 count = 0;
  for (const auto& p : presses) {
    store.triggerAlpineGustAndRockfall();
    EXPECT_EQ(store.windKnots(), p.wind);
    EXPECT_EQ(store.rockfallCounter(), ++count);
    EXPECT_EQ(store.statusBanner(), QString::fromUtf8(p.banner));
  }
}

TEST_F(CraglineStoreTest, BelayToggles) {
  CraglineStore store;
  store.toggleBelayLock();
  EXPECT_FALSE(store.belayLocked());
  EXPECT_EQ(store.statusBanner(), QStringLiteral("Belay Slack — Paying Out Lead Rope"));
  store.toggleBelayLock();
  EXPECT_TRUE(store.belayLocked());
  EXPECT_EQ(store.statusBanner(), QStringLiteral("Belay Brake Locked · Rope Tension Nominal"));
}

TEST_F(CraglineStoreTest, NotifiesOnRealChangesAndOnEveryInPlaceUpdate) {
  CraglineStore store;
  const std::array<const char*, 10> names{
      "altitudeMeters",  "pitonCount",       "belayLocked", "windKnots", "crewCount",
      "rockfallCounter", "haulHeightMeters", "cargoBody",   "simTime",   "statusBanner"};
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
  for (const char* name : names) {
    // An unknown name gives index -1 and an invalid property without a notify signal, so a renamed
    // property stops the test at the next line.
    const QMetaProperty prop = store.metaObject()->property(store.metaObject()->indexOfProperty(name));
    ASSERT_TRUE(prop.hasNotifySignal()) << name;
    spies[name] = std::make_unique<QSignalSpy>(&store, prop.notifySignal());
  }
  // A name left out of the expected map must have fired zero times, so unexpected signals fail as
  // well. Clearing each spy makes the next call count from zero.
  auto expectCounts = [&](const char* what, std::map<std::string, int> expected) {
    SCOPED_TRACE(what);
    for (auto& [name, spy] : spies) {
      EXPECT_EQ(spy->count(), expected.count(name) ? expected[name] : 0) << name;
      spy->clear();
    }
  };

  store.step(1.0f / 60.0f);
  expectCounts("step", {{"simTime", 1}, {"cargoBody", 1}});
  store.toggleBelayLock();
  expectCounts("belay", {{"belayLocked", 1}, {"statusBanner", 1}});
  store.placePiton();
  expectCounts("piton", {{"pitonCount", 1}, {"altitudeMeters", 1}, {"statusBanner", 1}});
  store.triggerAlpineGustAndRockfall();
  expectCounts("gust", {{"windKnots", 1}, {"rockfallCounter", 1}, {"statusBanner", 1}});
  store.haulExpeditionPack();
  expectCounts("first haul", {{"haulHeightMeters", 1}, {"statusBanner", 1}});
  // Together with the first haul these take the height from 3.1 to 4.2. Only the height and banner
  // spies are cleared, so any other signal from these three hauls still fails the last check.
  for (int i = 0; i < 3; ++i) store.haulExpeditionPack();
  spies["haulHeightMeters"]->clear();
  spies["statusBanner"]->clear();
  store.haulExpeditionPack();  // at the 4.2 limit, same banner: nothing changed, nothing said
  expectCounts("haul at the limit", {});
}

TEST_F(CraglineStoreTest, SameSessionGivesTheSameBits) {
  CraglineStore a;
  CraglineStore b;
  runScriptedSession(a);
  runScriptedSession(b);
  EXPECT_EQ(simulationBytes(a), simulationBytes(b));
  // The counts follow from the script: 600 / 97 gives 6 gusts, and 600 / 131 gives 4 pitons on top
  // of the first 3.
  EXPECT_EQ(a.rockfallCounter(), 6);
  EXPECT_EQ(a.pitonCount(), 7);
  for (const Vec3f& p : a.climbingRope().nodes()) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
}

TEST_F(CraglineStoreTest, PinnedHashOfAScriptedSession) {
  // Any change to the rope, crate or store arithmetic changes this hash. When a change is
  // intended, check the new behaviour in the game and update the pin with it.
  CraglineStore store;
  // The last banner comes from the haul at frame 583 (53 × 11) and holds a grouped amount, so the
  // hash relies on the locale the fixture sets.
  runScriptedSession(store);
  EXPECT_EQ(nimbrel::fnv1a64(simulationBytes(store)), 0x69c9c4623be39493ull)
      << std::hex << nimbrel::fnv1a64(simulationBytes(store));
}

}  // namespace
}  // namespace cragline
