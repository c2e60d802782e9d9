#include "core/physics/verlet_cable_solver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace nimbrel {
namespace {

constexpr float kGravity = 9.81f;

void expectSameBits(const Vec3f& a, const Vec3f& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

TEST(VerletCableSolver, NodeCountIsAtLeastThreeAndEndsAreExact) {
  const Vec3f start{0.85f, 4.18f, 0.72f};
  const Vec3f end{-0.42f, 2.25f, 0.85f};
  const struct {
    int requested;
    std::size_t expected;
  } cases[] = {{-5, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {14, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    VerletCableSolver rope(c.requested, start, end);
    ASSERT_EQ(rope.nodes().size(), c.expected);
    ASSERT_EQ(rope.prevNodes().size(), c.expected);
    expectSameBits(rope.nodes().front(), start);
    // start + (end - start) x 1 may round to a neighbour of end; the first step pins it.
    EXPECT_NEAR(rope.nodes().back().x, end.x, 1e-6f);
    EXPECT_NEAR(rope.nodes().back().y, end.y, 1e-6f);
    EXPECT_NEAR(rope.nodes().back().z, end.z, 1e-6f);
    for (std::size_t i = 0; i < c.expected; ++i) expectSameBits(rope.prevNodes()[i], rope.nodes()[i]);
  }
}

TEST(VerletCableSolver, SegmentLengthFollowsTheSpanWithAFloor) {
  const struct {
    int nodes;
    Vec3f end;
    float expected;
  } cases[] = {
      {5, {0, -2, 0}, 0.5f},      // 2 m over 4 segments
      {3, {30, 0, 40}, 25.0f},    // long span over few nodes: no floor
      {14, {0, 0.3f, 0}, 0.05f},  // 0.023 m per segment is raised to the floor
      {6, {0, 0, 0}, 0.05f},      // coincident ends
  };
  for (const auto& c : cases) {
    VerletCableSolver rope(c.nodes, {0, 0, 0}, c.end);
    EXPECT_NEAR(rope.segmentLengthM(), c.expected, 1e-6f);
  }

  VerletCableSolver rope(14, {0, 0, 0}, {0, -1, 0});
  rope.setTotalLength(2.6f);
  EXPECT_NEAR(rope.segmentLengthM(), 0.2f, 1e-6f);
  rope.setTotalLength(0.1f);  // the total-length floor is 0.06, not the 0.05 of construction
  EXPECT_EQ(rope.segmentLengthM(), 0.06f);
}

TEST(VerletCableSolver, StraightRopeAtRestStaysPut) {
  // Dyadic positions: the neighbours are exactly one rest length apart.
  VerletCableSolver rope(5, {0, 0, 0}, {0, -2, 0});
  const std::vector<Vec3f> before = rope.nodes();
  for (int i = 0; i < 10; ++i) rope.step({0, 0, 0}, Vec3f{0, -2, 0}, {0, 0}, 0.0f, 1.0f / 60.0f);
  for (std::size_t i = 0; i < before.size(); ++i) expectSameBits(rope.nodes()[i], before[i]);
}

TEST(VerletCableSolver, IntegrationAddsDampedVelocityAndAccelerations) {
  // Every node sits on one point, so the constraints see d = 0 and make no correction; what
  // is left is the integration alone. The anchor is moved to where the free nodes land.
  const struct {
    float dt;
    Vec2f current;
  } cases[] = {{0.0f, {0, 0}}, {0.0f, {5, -5}}, {0.1f, {2, -3}}, {0.25f, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    VerletCableSolver rope(4, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(rope.segmentLengthM(), 0.05f);
    rope.setNodes(std::vector<Vec3f>(4, Vec3f{1, 0, 0}));  // previous positions stay at the origin
    const float dt2 = c.dt * c.dt;
    const Vec3f landed{1.0f + 0.982f * 1.0f + c.current.x * dt2, 0.0f + 0.982f * 0.0f + -kGravity * dt2,
                       0.0f + 0.982f * 0.0f + c.current.y * dt2};
    rope.step(landed, std::nullopt, c.current, kGravity, c.dt);
    for (std::size_t i = 0; i < 4; ++i) {
      expectSameBits(rope.nodes()[i], landed);
      if (i > 0) expectSameBits(rope.prevNodes()[i], Vec3f{1, 0, 0});
    }
    // The anchor is never integrated: its history stays where construction put it.
    expectSameBits(rope.prevNodes()[0], Vec3f{0, 0, 0});
  }
}

TEST(VerletCableSolver, FreeEndSplitsTheLastCorrectionPinnedEndGivesItToTheNeighbour) {
  // Three nodes 1.5 m apart at rest, rest length shortened to 1. The first pass pulls the middle
  // node up to -1 and then splits the 1 m excess of the bottom segment; every later pass halves
  // what is left, so after six passes both free nodes sit 1/64 m below their rest places.
  VerletCableSolver free(3, {0, 0, 0}, {0, -3, 0});
  free.setSegmentLengthM(1.0f);
  free.step({0, 0, 0}, std::nullopt, {0, 0}, 0.0f, 0.0f);
  EXPECT_NEAR(free.nodes()[1].y, -1.015625f, 1e-6f);
  EXPECT_NEAR(free.nodes()[2].y, -2.015625f, 1e-6f);

  // Pinned at (0, -3, 0): the middle node takes the whole last correction, every pass.
  VerletCableSolver pinned(3, {0, 0, 0}, {0, -3, 0});
  pinned.setSegmentLengthM(1.0f);
  pinned.step({0, 0, 0}, Vec3f{0, -3, 0}, {0, 0}, 0.0f, 0.0f);
  expectSameBits(pinned.nodes()[1], {0, -2, 0});
  expectSameBits(pinned.nodes()[2], {0, -3, 0});
}

TEST(VerletCableSolver, PinsHoldBitForBitUnderWindAndMotion) {
  VerletCableSolver rope(14, {0.85f, 4.18f, 0.72f}, {-0.42f, 2.25f, 0.85f});
  for (int frame = 1; frame <= 300; ++frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const Vec3f anchor{0.85f + 0.3f * std::sin(2.0f * t), 4.15f + 0.04f * std::sin(0.8f * t), 0.76f};
    const Vec3f payload{-0.42f, 2.25f + 0.5f * std::cos(t), 0.86f};
    const Vec2f wind{3.0f * std::sin(1.6f * t), 1.2f * std::cos(1.1f * t)};
    rope.step(anchor, payload, wind, kGravity, 0.033f);
    expectSameBits(rope.nodes().front(), anchor);
    expectSameBits(rope.nodes().back(), payload);
  }
}

TEST(VerletCableSolver, FreeRopeHangsStraightBelowItsAnchor) {
  VerletCableSolver rope(10, {0, 5, 0}, {2, 5, 0});  // starts horizontal
  const float rest = rope.segmentLengthM();
  for (int i = 0; i < 2000; ++i) rope.step({0, 5, 0}, std::nullopt, {0, 0}, kGravity, 1.0f / 60.0f);
  const auto& n = rope.nodes();
  EXPECT_NEAR(n.back().x, 0.0f, 0.02f);
  EXPECT_NEAR(n.back().y, 5.0f - 9.0f * rest, 0.05f);
  for (std::size_t i = 1; i < n.size(); ++i) EXPECT_LT(n[i].y, n[i - 1].y);
}

TEST(VerletCableSolver, NonFiniteInputSpreadsWithoutCrashing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    Vec3f anchor;
    std::optional<Vec3f> payload;
    float gravity;
    float dt;
  } cases[] = {
      {{nan, 0, 0}, std::nullopt, kGravity, 0.016f},
      {{0, 4, 0}, Vec3f{0, nan, 0}, kGravity, 0.016f},
      {{0, 4, 0}, std::nullopt, inf, 0.016f},
      {{0, 4, 0}, Vec3f{0, 2, 0}, kGravity, nan},
  };
  for (const auto& c : cases) {
    VerletCableSolver rope(8, {0, 4, 0}, {0, 2, 0});
    for (int i = 0; i < 5; ++i) rope.step(c.anchor, c.payload, {0, 0}, c.gravity, c.dt);
    ASSERT_EQ(rope.nodes().size(), 8u);
    bool anyNonFinite = false;
    for (const Vec3f& p : rope.nodes()) anyNonFinite |= !std::isfinite(p.x + p.y + p.z);
    EXPECT_TRUE(anyNonFinite);
    // A finite input afterwards does not crash either; node 0 still lands on the anchor.
    rope.step({0, 4, 0}, std::nullopt, {0, 0}, kGravity, 0.016f);
    expectSameBits(rope.nodes()[0], {0, 4, 0});
  }
}

// The relaxation written the plain way: six passes, each pinning the ends and then correcting
// the segments top to bottom. The solver schedules the same corrections differently and must
// land on the same bits.
void referenceStep(std::vector<Vec3f>& nodes, std::vector<Vec3f>& prev, float rest, const Vec3f& anchor,
                   const std::optional<Vec3f>& payload, const Vec2f& current, float gravity, float dt) {
  const std::size_t n = nodes.size();
  const float dt2 = dt * dt;
  for (std::size_t i = 1; i < n; ++i) {
    const Vec3f v = nodes[i] - prev[i];
    prev[i] = nodes[i];
    nodes[i] = nodes[i] + 0.982f * v + Vec3f{current.x * dt2, -gravity * dt2, current.y * dt2};
  }
  for (int pass = 0; pass < 6; ++pass) {
    nodes[0] = anchor;
    if (payload) nodes[n - 1] = *payload;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Vec3f d = nodes[i + 1] - nodes[i];
      const float len = std::max(length(d), 0.0001f);
      const float c = (len - rest) / len;
      if (i == 0) {
        nodes[1] -= c * d;
      } else if (payload && i == n - 2) {
        nodes[n - 2] += c * d;
      } else {
        nodes[i] += (c / 2.0f) * d;
        nodes[i + 1] -= (c / 2.0f) * d;
      }
    }
  }
}

TEST(VerletCableSolver, MatchesThePassByPassRelaxationBitForBit) {
  std::mt19937 rng(20260611);
  std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
  auto randomPoint = [&] { return Vec3f{coord(rng), coord(rng), coord(rng)}; };
  for (int trial = 0; trial < 200; ++trial) {
    const int count = 2 + trial % 19;  // 2 to 20 nodes, also shorter than the solver builds
    const bool pinned = trial % 3 != 0;
    VerletCableSolver rope(count, randomPoint(), randomPoint());
    std::vector<Vec3f> start;
    for (int i = 0; i < count; ++i) start.push_back(randomPoint());  // tangled, far from rest
    rope.setNodes(start);
    std::vector<Vec3f> nodes = rope.nodes();
    std::vector<Vec3f> prev(rope.prevNodes().begin(), rope.prevNodes().end());
    for (int frame = 0; frame < 8; ++frame) {
      const Vec3f anchor = randomPoint();
      const std::optional<Vec3f> payload = pinned ? std::optional(randomPoint()) : std::nullopt;
      const Vec2f current{coord(rng), coord(rng)};
      const float dt = 0.004f + 0.01f * static_cast<float>(frame);
      rope.step(anchor, payload, current, kGravity, dt);
      referenceStep(nodes, prev, rope.segmentLengthM(), anchor, payload, current, kGravity, dt);
      ASSERT_EQ(rope.nodes().size(), nodes.size());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " frame " << frame << " node " << i);
        expectSameBits(rope.nodes()[i], nodes[i]);
        expectSameBits(rope.prevNodes()[i], prev[i]);
      }
    }
  }
}

TEST(VerletCableSolver, SteppingRopesTogetherEqualsSteppingEachAlone) {
  VerletCableSolver a(14, {0.85f, 4.18f, 0.72f}, {-0.42f, 2.25f, 0.85f});
  VerletCableSolver b(10, {-0.42f, 2.25f, 0.85f}, {0.18f, 1.35f, 1.15f});
  VerletCableSolver c(5, {0, 3, 0}, {1, 3, 0});
  VerletCableSolver aloneA = a, aloneB = b, aloneC = c;
  for (int frame = 1; frame <= 120; ++frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const Vec3f top{0.85f, 4.15f + 0.04f * std::sin(0.8f * t), 0.76f};
    const Vec3f pack{0.18f + 0.06f * std::sin(1.3f * t), 1.4f, 1.18f};
    const Vec2f wind{std::sin(1.6f * t), 0.4f * std::cos(1.1f * t)};
    const std::array<VerletCableSolver::StepRequest, 3> requests{
        VerletCableSolver::StepRequest{&a, top, Vec3f{-0.42f, 2.25f, 0.86f}, wind, kGravity, 1.0f / 60.0f},
        VerletCableSolver::StepRequest{&b, {-0.42f, 2.25f, 0.86f}, pack, wind, kGravity, 1.0f / 60.0f},
        VerletCableSolver::StepRequest{&c, {0, 3, 0}, std::nullopt, wind, kGravity, 1.0f / 60.0f}};
    VerletCableSolver::stepTogether(requests);
    aloneA.step(top, Vec3f{-0.42f, 2.25f, 0.86f}, wind, kGravity, 1.0f / 60.0f);
    aloneB.step({-0.42f, 2.25f, 0.86f}, pack, wind, kGravity, 1.0f / 60.0f);
    aloneC.step({0, 3, 0}, std::nullopt, wind, kGravity, 1.0f / 60.0f);
  }
  for (auto [together, alone] : {std::pair{&a, &aloneA}, std::pair{&b, &aloneB}, std::pair{&c, &aloneC}}) {
    ASSERT_EQ(together->nodes().size(), alone->nodes().size());
    for (std::size_t i = 0; i < alone->nodes().size(); ++i)
      expectSameBits(together->nodes()[i], alone->nodes()[i]);
  }
}

TEST(VerletCableSolver, AssignedNodesKeepBothArraysTheSameLength) {
  VerletCableSolver rope(5, {0, 0, 0}, {0, -2, 0});
  rope.setNodes({{0, 0, 0}, {0, -1, 0}, {0, -2, 0}, {0, -3, 0}, {0, -4, 0}, {0, -5, 0}, {0, -6, 0}});
  EXPECT_EQ(rope.prevNodes().size(), 7u);
  expectSameBits(rope.prevNodes()[6], {0, -6, 0});  // a new node starts at rest
  expectSameBits(rope.prevNodes()[4], {0, -2, 0});  // an old one keeps its history
  rope.step({0, 0, 0}, std::nullopt, {0, 0}, kGravity, 0.016f);

  rope.setNodes({});
  rope.step({0, 0, 0}, Vec3f{0, -1, 0}, {0, 0}, kGravity, 0.016f);
  EXPECT_TRUE(rope.nodes().empty());
  EXPECT_TRUE(rope.prevNodes().empty());
}

}  // namespace
}  // namespace nimbrel
