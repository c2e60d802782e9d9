/*
 * Drives five small simulations, a door, a scale, a sagging load, caster wheels and a flooding
 * submarine, through their public fields and step calls. Single steps are compared with values
 * worked out from the state before them: for the door and the scale, velocity changes first and
 * position then uses the new velocity. Longer runs check limits and resting values. Where a time
 * step is out of range, the expectation uses the clamped one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/physics/ackermann_caster_swivel.h"
#include "core/physics/damped_spring_scale.h"
#include "core/physics/dynamic_load_mass_physics.h"
#include "core/physics/hydraulic_door_spring.h"
#include "core/physics/submarine_flooding_sim.h"

namespace nimbrel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HydraulicDoor, FirstStepFollowsTheSpringWithAClampedStep) {
  HydraulicDoorSpring door(1.6f, 30.0f, 2.0f);
  door.step(0.1f, true);  // clamped to 0.033 s
  EXPECT_FLOAT_EQ(door.targetAngleRad, 1.6f);
  EXPECT_FLOAT_EQ(door.angularVelocity, 1.6f * 30.0f * 0.033f);
  EXPECT_FLOAT_EQ(door.angleRad, 1.6f * 30.0f * 0.033f * 0.033f);
  EXPECT_EQ(door.vaporBurst01, 0.0f);
  door.step(0.1f, false);
  EXPECT_EQ(door.targetAngleRad, 0.0f);
}

TEST(HydraulicDoor, StaysWithinItsStopsForAnySpring) {
  const float limit = 1.06f * 1.6f;
  for (float stiffness : {0.5f, 30.0f, 400.0f, 5000.0f}) {
    for (float damping : {0.0f, 1.0f, 40.0f}) {
      HydraulicDoorSpring door(1.6f, stiffness, damping);
      float highest = 0.0f;
      for (int i = 0; i < 600; ++i) {
        // Five seconds held open, then five released, so that both stops are tried.
        door.step(1.0f / 60.0f, i < 300);
        ASSERT_GE(door.angleRad, 0.0f);
        ASSERT_LE(door.angleRad, limit);
        highest = std::max(highest, door.angleRad);
      }
      // Without damping a stiff spring swings well past its target, so the door must meet the
      // upper stop exactly; this shows that the clamp is really reached.
      if (stiffness >= 400.0f && damping == 0.0f) {
        EXPECT_FLOAT_EQ(highest, limit);
      }
    }
  }
  HydraulicDoorSpring inverted(-1.0f, 30.0f, 2.0f);
  inverted.step(0.033f, true);
  EXPECT_EQ(inverted.angleRad, 0.0f);
}

TEST(HydraulicDoor, VaporPuffsOnlyWhileHeldOpenPastThreshold) {
  HydraulicDoorSpring door(1.6f, 30.0f, 2.0f);
  door.triggerOpen(true);
  EXPECT_EQ(door.vaporBurst01, 1.0f);
  EXPECT_FLOAT_EQ(door.targetAngleRad, 1.6f);
  door.step(0.033f, false);
  EXPECT_FLOAT_EQ(door.vaporBurst01, 1.0f - 0.9f * 0.033f);

  HydraulicDoorSpring ajar(1.6f, 30.0f, 2.0f);
  ajar.angleRad = 0.3f;
  ajar.triggerOpen(true);  // already past 0.25 rad: no burst
  EXPECT_EQ(ajar.vaporBurst01, 0.0f);

  HydraulicDoorSpring held(1.6f, 30.0f, 2.0f);
  held.angleRad = 1.0f;
  held.step(0.02f, true);
  EXPECT_FLOAT_EQ(held.vaporBurst01, 1.2f * 0.02f);
  // The 0.024 gained above stays in vaporBurst01; this step takes off 0.018 and leaves 0.006.
  held.angleRad = 0.2f;
  held.angularVelocity = 0.0f;
  held.step(0.02f, true);  // held but below 0.35 rad: decays
  EXPECT_FLOAT_EQ(held.vaporBurst01, 1.2f * 0.02f - 0.9f * 0.02f);
}

TEST(HydraulicDoor, OpenPercent) {
  struct Case {
    float maxOpen;
    float angle;
    int percent;
  };
  // The result is rounded and kept within 0 to 100: 12.5 becomes 13 and 106 becomes 100. An
  // opening of 0.005 gives 50 rather than 100, which matches a divisor held at 0.01. A NaN angle
  // must come out as 0.
  for (const Case& c : {Case{1.6f, 0.8f, 50}, Case{1.6f, -0.1f, 0}, Case{1.6f, 1.696f, 100},
                        Case{1.0f, 0.125f, 13}, Case{0.005f, 0.005f, 50}, Case{1.0f, kNaN, 0}}) {
    HydraulicDoorSpring door(c.maxOpen, 1.0f, 1.0f);
    door.angleRad = c.angle;
    EXPECT_EQ(door.openPercent(), c.percent) << c.maxOpen << " " << c.angle;
  }
}

TEST(SpringScale, ClampsWeightAndSettles) {
  DampedSpringScale scale;
  scale.placeWeight(80.0f);
  EXPECT_EQ(scale.targetMassKg, 50.0f);
  scale.placeWeight(-3.0f);
  EXPECT_EQ(scale.targetMassKg, 0.0f);

  scale.placeWeight(10.0f);
  scale.step(0.01f);
  EXPECT_FLOAT_EQ(scale.velocityKg, 4.2f);
  EXPECT_FLOAT_EQ(scale.displayedMassKg, 0.042f);
  EXPECT_FLOAT_EQ(scale.panDropMeters, 0.018f * 0.042f);
  for (int i = 0; i < 2000; ++i) {
    scale.step(1.0f / 60.0f);
    ASSERT_LE(scale.panDropMeters, 0.095f);
    ASSERT_GE(scale.displayedMassKg, 0.0f);
  }
  EXPECT_NEAR(scale.displayedMassKg, 10.0f, 1e-3f);
  // At 0.018 m per kg, 10 kg would lower the pan by 0.18 m, so it rests on its 0.095 m limit while
  // the reading still reaches 10 kg.
  EXPECT_FLOAT_EQ(scale.panDropMeters, 0.095f);
}

TEST(SpringScale, PoundsLabel) {
  DampedSpringScale scale;
  scale.displayedMassKg = 1.0f;
  EXPECT_EQ(scale.poundsLabel(), "2.20 lb");
  scale.displayedMassKg = 0.0f;
  EXPECT_EQ(scale.poundsLabel(), "0.00 lb");
  scale.displayedMassKg = 50.0f;
  EXPECT_EQ(scale.poundsLabel(), "110.23 lb");
}

TEST(LoadSag, ApproachesCapAndLimitsHandling) {
  DynamicLoadMassPhysics load;
  load.setLoad(45.0f);
  load.step(0.0f);  // too small: rate 0.009
  EXPECT_FLOAT_EQ(load.smoothedSagMeters, 0.025f * 0.009f);

  load.setLoad(500.0f);
  EXPECT_EQ(load.currentLoadKg, 200.0f);
  for (int i = 0; i < 300; ++i) load.step(1.0f / 60.0f);
  EXPECT_NEAR(load.smoothedSagMeters, 0.04f, 1e-6f);
  EXPECT_FLOAT_EQ(load.handlingScale(), 0.78f);

  DynamicLoadMassPhysics capped;
  // Scaling up the 45 kg case lands exactly on the cap: 72 x 0.025 / 45 = 0.04 m.
  capped.setLoad(72.0f);
  for (int i = 0; i < 300; ++i) capped.step(1.0f / 60.0f);
  EXPECT_NEAR(capped.smoothedSagMeters, 0.04f, 1e-6f);

  load.setLoad(30.0f);
  EXPECT_FLOAT_EQ(load.handlingScale(), 0.89f);
  load.setLoad(-5.0f);
  EXPECT_EQ(load.handlingScale(), 1.0f);
}

// The wheel opposite the steering side turns by 1.12 times the base angle and the other by 0.9,
// negative for a right turn going forwards. While rolling, the base angle comes from atan2 and is
// limited to 0.78 rad; when standing it is 0.42 x steer, limited to 0.55 rad.
TEST(CasterSwivel, SteeringTargets) {
  const float a = std::atan2(0.85f, 1.1f);
  struct Case {
    float speed;
    float steer;
    float left;
    float right;
  };
  for (const Case& c : {
           Case{2.0f, 1.0f, -1.12f * a, -0.9f * a},  // rolling right
           Case{-2.0f, 1.0f, 1.12f * a, 0.9f * a},   // reversing flips the sign
           Case{2.0f, -1.0f, 0.9f * a, 1.12f * a},
           Case{0.0f, 1.0f, -1.12f * 0.42f, -0.9f * 0.42f},   // standing
           Case{0.0f, 0.05f, 0.0f, 0.0f},                     // standing, inside the dead zone
           Case{0.1f, 10.0f, -1.12f * 0.78f, -0.9f * 0.78f},  // clamped
           // Rolling backwards slower than 0.1 still steers as if forwards.
           Case{-0.09f, 0.3f, -1.12f * std::atan2(0.255f, 0.42f), -0.9f * std::atan2(0.255f, 0.42f)},
           Case{0.0f, -5.0f, 0.9f * 0.55f, 1.12f * 0.55f},
       }) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.steer);
    AckermannCasterSwivel swivel;
    swivel.step(0.05f, c.speed, c.steer);
    // One step closes 10.5 x 0.05 = 0.525 of the gap from zero; the 200 further steps below leave
    // practically nothing of it.
    const float k = 10.5f * 0.05f;
    EXPECT_NEAR(swivel.frontLeftYawRad, k * c.left, 1e-5f);
    EXPECT_NEAR(swivel.frontRightYawRad, k * c.right, 1e-5f);
    for (int i = 0; i < 200; ++i) swivel.step(0.05f, c.speed, c.steer);
    EXPECT_NEAR(swivel.frontLeftYawRad, c.left, 1e-5f);
    EXPECT_NEAR(swivel.frontRightYawRad, c.right, 1e-5f);
  }
  EXPECT_NEAR(-1.12f * a, -0.737f, 1e-3f);
  EXPECT_NEAR(-0.9f * a, -0.592f, 1e-3f);
}

TEST(CasterSwivel, StepClampAndSpin) {
  AckermannCasterSwivel swivel;
  swivel.step(0.01f, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(swivel.wheelSpinRad, 0.01f * 2.0f * 4.5f);
  for (float dt : {kNaN, 1.0f, 0.05f}) {
    AckermannCasterSwivel s;
    s.step(dt, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(s.wheelSpinRad, 0.05f * 4.5f) << dt;
  }
  AckermannCasterSwivel tiny;
  tiny.step(-1.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(tiny.wheelSpinRad, 0.001f * 4.5f);
}

TEST(Submarine, StartsAsDescribed) {
  const SubmarineFloodingSim sub(100.0f);
  EXPECT_EQ(sub.compartmentFlood01, std::vector<float>(4, 0.0f));
  EXPECT_EQ(sub.bulkheadsSealed, std::vector<bool>(4, false));
  EXPECT_EQ(sub.oxygenSecondsRemaining, 420.0f);
  EXPECT_EQ(sub.hullIntegrity01, 1.0f);
  EXPECT_EQ(sub.crushDepthMeters, 380.0f);
  EXPECT_FLOAT_EQ(sub.pressureAtmospheres(), 11.0f);
  EXPECT_EQ(sub.averageFlood01(), 0.0f);
}

TEST(Submarine, BreachFloodsSpreadsAndDragsDown) {
  SubmarineFloodingSim sub(100.0f);
  sub.sealBulkhead(1);
  sub.triggerHullBreach(1);  // unseals it again
  sub.triggerHullBreach(7);
  sub.triggerHullBreach(-1);
  EXPECT_EQ(sub.bulkheadsSealed, std::vector<bool>(4, false));
  EXPECT_FLOAT_EQ(sub.compartmentFlood01[1], 0.22f);

  sub.step(1, false, 0.5f);  // clamped to 0.05 s
  // The open breach adds 0.048 x 0.05 x 1.833 = 0.0044 at 100 m, on top of the 0.22 from the
  // trigger; the inflow grows with depth.
  const float total = 0.22f + 0.048f * 0.05f * (100.0f / 120.0f + 1.0f);
  float sum = 0.0f;
  for (float level : sub.compartmentFlood01) sum += level;
  EXPECT_NEAR(sum, total, 1e-6f);  // spreading moves water, it does not make any
  EXPECT_GT(sub.compartmentFlood01[0], 0.0f);
  EXPECT_GT(sub.compartmentFlood01[3], 0.0f);
  // Sinking and oxygen use follow the average level after this step's flooding, so it is read here
  // and not before the step.
  const float f = sub.averageFlood01();
  EXPECT_NEAR(sub.depthMeters, 100.0f + 4.2f * f * 0.05f, 1e-4f);
  EXPECT_NEAR(sub.oxygenSecondsRemaining, 420.0f - (1.4f * f + 1.0f) * 0.05f, 1e-4f);
  EXPECT_EQ(sub.hullIntegrity01, 1.0f);
}

TEST(Submarine, SealedBulkheadsStopFloodingButPumpsStillWork) {
  SubmarineFloodingSim sub(100.0f);
  for (int i = 0; i < 4; ++i) sub.sealBulkhead(i);
  sub.step(2, false, 0.05f);
  EXPECT_EQ(sub.compartmentFlood01, std::vector<float>(4, 0.0f));

  for (int i = 0; i < 20; ++i) sub.step(2, true, 0.05f);
  EXPECT_NEAR(sub.depthMeters, 100.0f - 1.1f, 1e-4f);

  sub.compartmentFlood01 = {0.5f, 0.0f, 0.0f, 0.0f};
  sub.step(0, true, 0.05f);
  EXPECT_FLOAT_EQ(sub.compartmentFlood01[0], 0.5f - 0.055f * 0.05f);
  EXPECT_EQ(sub.compartmentFlood01[1], 0.0f);

  SubmarineFloodingSim shallow(25.5f);
  // Two seconds of pumping at 1.1 m/s would reach 23.3 m, but the rise ends at 25 m.
  for (int i = 0; i < 40; ++i) shallow.step(std::nullopt, true, 0.05f);
  EXPECT_EQ(shallow.depthMeters, 25.0f);
}

TEST(Submarine, BallastCrushAndOxygen) {
  SubmarineFloodingSim sub(60.0f);
  // Blowing ballast lifts the boat by 48 m, yet no higher than 40 m: from 60 m it would otherwise
  // reach 12 m.
  sub.blowEmergencyBallast();
  EXPECT_EQ(sub.depthMeters, 40.0f);
  SubmarineFloodingSim deep(200.0f);
  deep.blowEmergencyBallast();
  EXPECT_EQ(deep.depthMeters, 152.0f);

  SubmarineFloodingSim crushed(400.0f);
  crushed.step(std::nullopt, false, 0.05f);
  EXPECT_FLOAT_EQ(crushed.hullIntegrity01, 1.0f - 0.0008f * 20.0f * 0.05f);
  // This is 10000 s, far beyond the roughly 62.5 s the hull lasts at that rate and the 420 s of
  // oxygen, to show that both stop at zero.
  for (int i = 0; i < 200000; ++i) crushed.step(std::nullopt, false, 0.05f);
  EXPECT_EQ(crushed.hullIntegrity01, 0.0f);
  EXPECT_EQ(crushed.oxygenSecondsRemaining, 0.0f);
}

TEST(Submarine, ToleratesListsOutOfStep) {
  SubmarineFloodingSim sub(100.0f);
  // The two lists are public and can differ in length, so an index valid for one may be out of
  // range for the other; sealing must not extend the shorter list.
  sub.bulkheadsSealed = {false};
  sub.triggerHullBreach(3);
  sub.step(3, true, 0.05f);
  sub.sealBulkhead(3);
  EXPECT_EQ(sub.bulkheadsSealed.size(), 1u);
  sub.compartmentFlood01.clear();
  sub.step(0, true, 0.05f);
  EXPECT_EQ(sub.averageFlood01(), 0.0f);
}

}  // namespace
}  // namespace nimbrel
