/*
 * Follows fracture shards from the ring they are laid out in, through gravity and floor contact,
 * to the point where they stop. Expected values come from a shard's state before the step: gravity
 * changes the velocity first, and position then moves by the new velocity. A floor contact sets
 * the height to the shard's own floor, turns the vertical speed round at a quarter of its size and
 * slows the horizontal one. Stopped shards stay in the list until it is cleared.
 */
#include "core/physics/voronoi_fracture_debris.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nimbrel {
namespace {

constexpr float kPi = 3.1415925f;

TEST(FractureDebris, BurstLaysARingInThreeTiers) {
  VoronoiFractureDebris debris;
  const Vec3f at{0.3f, 5.2f, 0.95f};
  // The return value is the index of the first new shard: 0 here, and 8 for a second burst of
  // eight.
  EXPECT_EQ(debris.burst(at, 8, -0.4f), 0u);
  ASSERT_EQ(debris.activeShardCount(), 8u);
  const auto& s = debris.shards();
  struct Tier {
    float height, vy;
    Vec3f size;
  };
  const Tier tiers[3] = {{0.0f, 1.8f, {0.16f, 0.16f, 0.22f}},
                         {0.18f, 2.3f, {0.22f, 0.21f, 0.14f}},
                         {0.36f, 2.8f, {0.28f, 0.11f, 0.18f}}};
  for (int i = 0; i < 8; ++i) {
    const Tier& t = tiers[i % 3];
    // Eight shards lie 45 degrees apart while the tiers repeat after three: shard 4 is opposite
    // shard 0, at x - 0.35, on the middle tier 0.18 up.
    const float theta = kPi * static_cast<float>(i) / 4.0f;
    EXPECT_NEAR(s[i].position.x, at.x + 0.35f * std::cos(theta), 1e-5f) << i;
    EXPECT_NEAR(s[i].position.y, at.y + t.height, 1e-5f) << i;
    EXPECT_NEAR(s[i].position.z, at.z + 0.35f * std::sin(theta), 1e-5f) << i;
    EXPECT_NEAR(s[i].vel.x, 1.9f * std::cos(theta), 1e-5f);
    EXPECT_NEAR(s[i].vel.y, t.vy, 1e-6f);
    EXPECT_NEAR(s[i].vel.z, 1.9f * std::sin(theta), 1e-5f);
    EXPECT_NEAR(s[i].size.x, t.size.x, 1e-6f);
    EXPECT_NEAR(s[i].size.y, t.size.y, 1e-6f);
    EXPECT_NEAR(s[i].size.z, t.size.z, 1e-6f);
    EXPECT_EQ(s[i].eulerAngles, (Vec3f{0.5f * i, 0.8f * i, 0.3f}));
    EXPECT_EQ(s[i].angVel, (Vec3f{3.2f, -2.7f, 2.1f}));
    EXPECT_EQ(s[i].floorY, -0.4f);
    EXPECT_EQ(s[i].age, 0.0f);
  }
  EXPECT_EQ(s[0].position, (Vec3f{at.x + 0.35f, at.y, at.z}));
  EXPECT_EQ(s[0].vel, (Vec3f{1.9f, 1.8f, 0.0f}));
}

TEST(FractureDebris, NonPositiveAndHugeCountsAreBounded) {
  VoronoiFractureDebris debris;
  debris.burst({}, 0, 0.0f);
  debris.burst({}, -5, 0.0f);
  EXPECT_EQ(debris.activeShardCount(), 0u);
  debris.burst({}, 1 << 30, 0.0f);
  EXPECT_EQ(debris.activeShardCount(), static_cast<std::size_t>(VoronoiFractureDebris::kMaxChunksPerBurst));
}

TEST(FractureDebris, FallsUnderGravityAndSpins) {
  VoronoiFractureDebris debris;
  debris.burst({0, 10, 0}, 3, -100.0f);
  // A copy, because the step changes the shard in place and the old values are needed below.
  const FractureShard before = debris.shards()[1];
  debris.step(0.01f);
  const FractureShard& after = debris.shards()[1];
  const float vy = before.vel.y - 9.81f * 0.01f;
  EXPECT_FLOAT_EQ(after.vel.y, vy);
  EXPECT_FLOAT_EQ(after.position.y, before.position.y + vy * 0.01f);
  EXPECT_FLOAT_EQ(after.position.x, before.position.x + before.vel.x * 0.01f);
  EXPECT_FLOAT_EQ(after.eulerAngles.y, before.eulerAngles.y - 2.7f * 0.01f);
  EXPECT_FLOAT_EQ(after.age, 0.01f);
  EXPECT_TRUE(after.movedLastStep);
}

TEST(FractureDebris, BouncesDampedAndSkidsOnTheFloor) {
  VoronoiFractureDebris debris;
  debris.burst({0, 0.05f, 0}, 1, 0.0f);  // one tier-0 shard just above its floor
  FractureShard s = debris.shards()[0];
  // Fly until the first floor contact.
  int steps = 0;
  float landingSpeed = 0.0f;
  while (steps < 1000) {
    const FractureShard prev = debris.shards()[0];
    debris.step(0.005f);
    ++steps;
    s = debris.shards()[0];
    if (s.position.y == 0.0f) {
      // Rebuilds the speed at impact from the copy taken before the step, since the contact has
      // already replaced it in the shard.
      landingSpeed = prev.vel.y - 9.81f * 0.005f;
      EXPECT_FLOAT_EQ(s.vel.y, -0.25f * landingSpeed);
      EXPECT_FLOAT_EQ(s.vel.x, prev.vel.x * 0.55f);
      break;
    }
  }
  // Still 0 if no contact was found within the 1000 steps.
  ASSERT_LT(landingSpeed, 0.0f);
  EXPECT_GT(s.vel.y, 0.0f);  // leaves the floor upward
  // Keep stepping: the bounces shrink until the shard skids on its floor, never sinking
  // through it, while the floor contacts bleed off its horizontal speed.
  for (int i = 0; i < 400; ++i) {
    debris.step(0.005f);
    ASSERT_GE(debris.shards()[0].position.y, 0.0f);
  }
  const FractureShard settled = debris.shards()[0];
  // Past 3 s the shard would be frozen, and the checks below would no longer show that the floor
  // brought it to rest.
  ASSERT_LT(settled.age, 3.0f);
  EXPECT_EQ(settled.position.y, 0.0f);
  EXPECT_LT(std::fabs(settled.vel.x), 1e-3f);
  // A skidding shard gains 0.04905 m/s downward per step and rebounds with a quarter of the
  // result, so its speed settles where v = 0.25 x (0.04905 - v), about 0.0098 m/s.
  EXPECT_LT(settled.vel.y, 0.011f);
}

TEST(FractureDebris, FreezesInMidAirAfterThreeSeconds) {
  VoronoiFractureDebris debris;
  debris.burst({0, 500, 0}, 2, -1000.0f);
  for (int i = 0; i < 300; ++i) debris.step(0.01f);  // age 3.0 (within rounding)
  for (int i = 0; i < 2; ++i) debris.step(0.01f);    // now past 3 s
  const FractureShard frozen = debris.shards()[0];
  ASSERT_GT(frozen.age, 3.0f);
  EXPECT_GT(frozen.position.y, -1000.0f);
  for (int i = 0; i < 50; ++i) debris.step(0.033f);
  EXPECT_EQ(debris.shards()[0].position, frozen.position);
  EXPECT_EQ(debris.shards()[0].eulerAngles, frozen.eulerAngles);
  EXPECT_EQ(debris.activeShardCount(), 2u);  // frozen shards stay
}

TEST(FractureDebris, SpawnedBelowFloorNeverMoves) {
  VoronoiFractureDebris debris;
  debris.burst({0, 0, 0}, 1, 5.0f);
  // Spawned under its floor: the first step lands it on the floor moving down, and from then
  // on it lies still.
  debris.step(0.01f);
  const FractureShard s = debris.shards()[0];
  EXPECT_EQ(s.position.y, 5.0f);
  // The burst's upward 1.8 m/s, less gravity, goes through the same bounce factor, from about
  // 1.702 to -0.425, which leaves the shard heading down on its floor.
  EXPECT_LE(s.vel.y, 0.0f);
  for (int i = 0; i < 10; ++i) debris.step(0.01f);
  EXPECT_EQ(debris.shards()[0].position, s.position);
  EXPECT_EQ(debris.shards()[0].eulerAngles, s.eulerAngles);
  EXPECT_FALSE(debris.shards()[0].movedLastStep);
}

TEST(FractureDebris, BurstsAddUpAndClearEmpties) {
  VoronoiFractureDebris debris;
  debris.clear();
  EXPECT_EQ(debris.activeShardCount(), 0u);
  debris.burst({0, 1, 0}, 8, 0.0f);
  debris.step(0.1f);
  EXPECT_EQ(debris.burst({2, 1, 0}, 8, 0.0f), 8u);
  EXPECT_EQ(debris.activeShardCount(), 16u);
  EXPECT_EQ(debris.shards()[8].age, 0.0f);
  EXPECT_GT(debris.shards()[0].age, 0.0f);
  debris.clear();
  EXPECT_EQ(debris.activeShardCount(), 0u);
}

}  // namespace
}  // namespace nimbrel
