/*
 * Checks the rigid body of a fragile crate that players carry together. A step takes the grab
 * handles, a floor height, a two-component vector and a time step, then updates velocity, position
 * and angles and resolves floor contact. Hard contacts lower the integrity, which in turn sets the
 * crack count, the money value and the shattered state. The expected numbers repeat the body's own
 * formulas, so changing a tuning constant there means changing it here. Many cases switch gravity
 * off or stay clear of the floor to isolate one effect.
 */
#include "core/physics/coop_shared_cargo_body.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace nimbrel {
namespace {

constexpr float kG = 9.81f;
// The recorder's half height is 0.36, so its centre rests at 0.56 on this floor.
constexpr float kFloor = 0.2f;

// The recorder is the usual subject. The numbers below depend on its 64 kg mass, its fracture
// threshold of 9.5 and its full value of 175000.
CoopSharedCargoBody recorderAt(const Vec3f& p, float gravity = kG) {
  return CoopSharedCargoBody(FragileCargoType::blackBoxRecorder, p, gravity);
}

// A handle that holds its grab point exactly where it is: it adds no force, only the
// grabbing state.
CoopGrabHandle slackHandle(const CoopSharedCargoBody& body, bool grabbing) {
  // The target equals the body's position and the grip is zero, so the spring has no stretch and
  // the force cap is zero as well.
  return {1, {0, 0, 0}, body.position, 0.0f, grabbing};
}

TEST(FragileCargoType, RawValuesRoundTripAndAnythingElseIsRejected) {
  // Listed in the order of allCases(), which the loop pairs by index.
  const std::array<std::string_view, 4> raw{"Unstable Plasma Core", "Abyssal Relic Vault",
                                            "Deep-Sea Flight Recorder", "Carrara Marble Slab"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rawValue(allCases()[i]), raw[i]);
    EXPECT_EQ(fragileCargoTypeFromRaw(raw[i]), allCases()[i]);
  }
  // Lookup needs an exact match: an enumerator name, a different case or a trailing space all
  // fail.
  for (std::string_view bad : {"", "blackBoxRecorder", "deep-sea flight recorder", "Carrara Marble Slab "}) {
    EXPECT_FALSE(fragileCargoTypeFromRaw(bad).has_value()) << bad;
  }
  // Derived constants: inertia 0.45 x mass, crack speed 0.45 x threshold.
  for (FragileCargoType t : allCases()) {
    EXPECT_NEAR(rotationalInertia(t), 0.45f * massKg(t), 1e-3f);
    EXPECT_NEAR(crackSpeed(t), 0.45f * fractureThreshold(t), 1e-5f);
  }
}

TEST(CoopSharedCargoBody, ConstructionStartsIntactAtRest) {
  const CoopSharedCargoBody body(FragileCargoType::abyssalRelicVault, {1, 2, 3}, 3.7f);
  EXPECT_EQ(body.position, (Vec3f{1, 2, 3}));
  EXPECT_EQ(body.velocity, Vec3f{});
  EXPECT_EQ(body.angularVel, Vec3f{});
  EXPECT_EQ(body.integrity01, 1.0f);
  EXPECT_EQ(body.currentValueUSD, 280000);
  EXPECT_EQ(body.crackCount, 0);
  EXPECT_FALSE(body.isShattered);
  EXPECT_EQ(body.gravityMPS2, 3.7f);
}

TEST(CoopSharedCargoBody, WorldTransformAppliesRollThenPitchThenYawThenTranslation) {
  CoopSharedCargoBody body = recorderAt({10, 20, 30});
  // Quarter turns send each axis onto another, so a wrong order or sign shows up as a whole unit.
  // With yaw and pitch both at q, +y goes to +z and then +x, giving x = 11; the reverse order
  // would give z = 31 instead.
  const float q = std::numbers::pi_v<float> / 2.0f;
  const struct {
    float yaw, pitch, roll;
    Vec3f local, world;
  } cases[] = {
      {0, 0, 0, {1, 2, 3}, {11, 22, 33}}, {q, 0, 0, {1, 0, 0}, {10, 20, 29}},  // yaw turns +x toward -z
      {0, q, 0, {0, 1, 0}, {10, 20, 31}},                                      // pitch turns +y toward +z
      {0, 0, q, {1, 0, 0}, {10, 21, 30}},                                      // roll turns +x toward +y
      {q, q, 0, {0, 1, 0}, {11, 20, 30}},  // pitch first (+y to +z), then yaw (+z to +x)
      {q, 0, q, {1, 0, 0}, {10, 21, 30}},  // roll first (+x to +y); yaw leaves +y alone
  };
  for (const auto& c : cases) {
    body.yawRad = c.yaw;
    body.pitchRad = c.pitch;
    body.rollRad = c.roll;
    const Mat4f m = body.worldTransform();
    const Vec3f w = m.transformPoint(c.local);
    EXPECT_NEAR(w.x, c.world.x, 1e-5f);
    EXPECT_NEAR(w.y, c.world.y, 1e-5f);
    EXPECT_NEAR(w.z, c.world.z, 1e-5f);
    // Rotation must not touch the translation column, so it is compared exactly.
    EXPECT_EQ(m.columns[3], (Vec4f{10, 20, 30, 1}));
  }
}

TEST(CoopSharedCargoBody, FreeBodyFallsLandsBouncesAndSlidesToRest) {
  CoopSharedCargoBody body = recorderAt({0, 0.9f, 0});
  body.velocity = {1.5f, 0, 0};
  const float dt = 0.01f;
  body.step({}, kFloor, {0, 0}, dt);
  // One free step: gravity for dt, then the light 0.22/s damping.
  EXPECT_NEAR(body.velocity.y, -kG * dt * (1.0f - 0.22f * dt), 1e-6f);
  // The position moves with the velocity already updated in this step, not with the one from
  // before it.
  EXPECT_NEAR(body.position.y, 0.9f + body.velocity.y * dt, 1e-6f);

  float landingSpeed = 0.0f;
  bool landed = false;
  // The cap of 2000 steps, or 20 s, ends the loop if the body never bounces. An upward velocity
  // marks the landing, since nothing else here pushes the body up.
  for (int i = 0; i < 2000 && !landed; ++i) {
    const float vy = body.velocity.y;
    body.step({}, kFloor, {0, 0}, dt);
    if (body.velocity.y > 0.0f) {
      landed = true;
      // Rebuilds the contact speed from the velocity before the step, because the step itself has
      // already replaced it with the bounce: gravity first, then damping.
      landingSpeed = -(vy - kG * dt) * (1.0f - 0.22f * dt);
    }
  }
  ASSERT_TRUE(landed);
  // Contact puts the body exactly at its rest height, so no tolerance is needed.
  EXPECT_EQ(body.position.y, kFloor + 0.36f);
  // The bounce returns 0.24 of the landing speed: about 2.6 m/s down becomes about 0.62 m/s up.
  EXPECT_NEAR(body.velocity.y, 0.24f * landingSpeed, 1e-4f);
  EXPECT_EQ(body.crackCount, 0);  // a 0.34 m drop lands at about 2.6 m/s, below the recorder's 4.275

  // Six more seconds of the 0.22/s damping alone would leave about 0.4 m/s of the initial 1.5, so
  // reaching zero shows that floor contact slows the slide.
  for (int i = 0; i < 600; ++i) body.step({}, kFloor, {0, 0}, dt);
  EXPECT_NEAR(body.velocity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(body.position.y, kFloor + 0.36f, 1e-3f);
}

// Lands a body whose post-damping downward speed is `speed`, from just above the floor.
CoopSharedCargoBody landAt(FragileCargoType type, float speed, const Vec3f& spin = {}) {
  const float dt = 0.01f;
  const float h = halfExtentsM(type).y;
  CoopSharedCargoBody body(type, {0, kFloor + h + 0.001f, 0}, kG);
  // Solves the step backwards so that gravity and damping end on the wanted speed. For 4.2 m/s:
  // 4.2 / 0.9978 = 4.2093, less the 0.0981 that gravity adds, gives a start of 4.1112 m/s
  // downward. The 1 mm gap above is crossed within this single step.
  body.velocity = {0, -(speed / (1.0f - 0.22f * dt)) + kG * dt, 0};
  body.angularVel = spin;
  body.step({}, kFloor, {0, 0}, dt);
  return body;
}

TEST(CoopSharedCargoBody, FloorImpactsCrackOnlyAboveTheKindsCrackSpeed) {
  const struct {
    FragileCargoType type;
    float speed;
    Vec3f spin;
    bool cracks;
  } cases[] = {
      {FragileCargoType::blackBoxRecorder, 4.2f, {}, false},
      {FragileCargoType::blackBoxRecorder, 4.35f, {}, true},
      {FragileCargoType::blackBoxRecorder, 3.0f, {0, 2.5f, 0}, true},  // 3 + 0.65 x ~2.5 spin
      {FragileCargoType::abyssalRelicVault, 1.85f, {}, false},
      {FragileCargoType::abyssalRelicVault, 1.95f, {}, true},
      {FragileCargoType::unstablePlasmaCore, 2.4f, {}, true},
      {FragileCargoType::marbleIslandSlab, 2.1f, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.type)) + " at " + std::to_string(c.speed));
    const CoopSharedCargoBody body = landAt(c.type, c.speed, c.spin);
    EXPECT_EQ(body.position.y, kFloor + halfExtentsM(c.type).y);
    EXPECT_EQ(body.crackCount, c.cracks ? 1 : 0);
    // A crack and a loss of integrity must come together; neither may happen alone.
    EXPECT_EQ(body.integrity01 < 1.0f, c.cracks);
  }
}

// For the recorder the damage is d = speed / 9.5 x 0.26. It is ignored up to 0.03 and capped at
// 0.65: 1.2 m/s gives 0.0328 and counts, while 0.5 m/s gives 0.0137 and doesn't. A low remainder
// shatters the body before it reaches zero: 0.06 survives, 0.04 doesn't.
TEST(CoopSharedCargoBody, ImpactDamageTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float integrityBefore;
    float speed;
    float integrityAfter;
    std::int64_t cracks;
    bool shattered;
  } cases[] = {
      {"graze: d = 0.0137 <= 0.03", 1.0f, 0.5f, 1.0f, 0, false},
      {"negative speed", 1.0f, -40.0f, 1.0f, 0, false},
      {"not a number", 1.0f, nan, 1.0f, 0, false},
      {"d just above 0.03", 1.0f, 1.2f, 1.0f - 1.2f / 9.5f * 0.26f, 1, false},
      {"severe: capped at 0.65", 1.0f, 500.0f, 0.35f, 1, false},
      {"infinite speed: capped at 0.65", 1.0f, std::numeric_limits<float>::infinity(), 0.35f, 1, false},
      {"second severe hit shatters", 0.35f, 500.0f, 0.0f, 1, true},
      {"0.1 - 0.04 stays intact", 0.1f, 0.04f / 0.26f * 9.5f, 0.06f, 1, false},
      {"0.08 - 0.04 shatters", 0.08f, 0.04f / 0.26f * 9.5f, 0.04f, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoopSharedCargoBody body = recorderAt({0, 0, 0});
    // Setting the integrity directly gives the starting state without earlier hits, so the crack
    // count still begins at zero.
    body.integrity01 = c.integrityBefore;
    body.applyImpactDamage(c.speed);
    EXPECT_NEAR(body.integrity01, c.integrityAfter, 1e-5f);
    EXPECT_EQ(body.crackCount, c.cracks);
    EXPECT_EQ(body.isShattered, c.shattered);
    if (c.shattered) {
      EXPECT_EQ(body.currentValueUSD, 0);
    } else if (c.cracks > 0) {
      // The value is the remaining share of the full price with the fraction cut off. Using the
      // body's own integrity keeps float rounding the same on both sides.
      EXPECT_EQ(body.currentValueUSD, static_cast<std::int64_t>(body.integrity01 * 175000.0f));
    } else {
      EXPECT_EQ(body.currentValueUSD, 175000);
    }
  }
}

TEST(CoopSharedCargoBody, ShatteredBodyKeepsCountingCracksAtZeroValue) {
  CoopSharedCargoBody body = recorderAt({0, 0, 0});
  // The capped loss of 0.65 leaves 0.35. The second hit takes that to zero and shatters the body,
  // and the third can raise nothing but the crack count.
  body.applyImpactDamage(500.0f);
  EXPECT_EQ(body.currentValueUSD, static_cast<std::int64_t>(0.35f * 175000.0f));
  body.applyImpactDamage(500.0f);
  body.applyImpactDamage(500.0f);
  EXPECT_TRUE(body.isShattered);
  EXPECT_EQ(body.crackCount, 3);
  EXPECT_EQ(body.integrity01, 0.0f);
  EXPECT_EQ(body.currentValueUSD, 0);

  // An integrity a caller assigned out of range never turns into a bogus amount.
  CoopSharedCargoBody odd = recorderAt({0, 0, 0});
  odd.integrity01 = std::numeric_limits<float>::quiet_NaN();
  odd.applyImpactDamage(500.0f);
  // Converting a NaN to an integer is undefined in C++, so it has to be caught before the value is
  // computed.
  EXPECT_EQ(odd.currentValueUSD, 0);
}

TEST(CoopSharedCargoBody, StepLengthIsClampedToTwoAndThirtyThreeMilliseconds) {
  const struct {
    float dt, equivalent;
  } cases[] = {{0.001f, 0.002f}, {0.0f, 0.002f},
               {-1.0f, 0.002f},  {std::numeric_limits<float>::quiet_NaN(), 0.002f},
               {0.1f, 0.033f},   {std::numeric_limits<float>::infinity(), 0.033f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    CoopSharedCargoBody a = recorderAt({0, 3, 0});
    // Both bodies start identical, and one gets the raw step while the other gets the clamped one.
    // Exact equality works because both then run the same arithmetic. A NaN step takes the lower
    // limit.
    CoopSharedCargoBody b = a;
    a.velocity = b.velocity = {1, 2, 3};
    a.step({}, kFloor, {0.5f, 0}, c.dt);
    b.step({}, kFloor, {0.5f, 0}, c.equivalent);
    EXPECT_EQ(a, b);
  }
}

TEST(CoopSharedCargoBody, OneGrabbingHandleSwitchesToHeavyDamping) {
  const float dt = 0.01f;
  const struct {
    int handles;
    bool grabbing;
    float linear, angular;
  } cases[] = {
      {0, false, 0.22f, 0.38f}, {1, false, 0.22f, 0.38f}, {1, true, 1.85f, 3.1f}, {2, true, 1.85f, 3.1f}};
  for (const auto& c : cases) {
    // Without gravity and high above the floor, damping is the one thing that changes these
    // velocities.
    CoopSharedCargoBody body = recorderAt({0, 5, 0}, 0.0f);
    body.velocity = {1, 0, 0};
    body.angularVel = {0, 1, 0};
    // Two holders must damp no more than one: the heavy rates are switched on by a grab, not
    // summed per handle. After one step x is 0.9815 with a grab and 0.9978 without.
    std::vector<CoopGrabHandle> handles(static_cast<std::size_t>(c.handles), slackHandle(body, c.grabbing));
    body.step(handles, kFloor, {0, 0}, dt);
    EXPECT_NEAR(body.velocity.x, 1.0f - c.linear * dt, 1e-6f);
    EXPECT_NEAR(body.angularVel.y, 1.0f - c.angular * dt, 1e-6f);
  }
}

TEST(CoopSharedCargoBody, HandleForceIsCappedAtOnePointFourFiveTimesTheGrip) {
  const float dt = 0.01f;
  const float k = 100.0f;
  CoopSharedCargoBody body = recorderAt({0, 5, 0}, 0.0f);
  const CoopGrabHandle far{1, {0, 0, 0}, {100, 5, 0}, k, true};  // 100 m stretch: 10 kN uncapped
  body.step(std::span(&far, 1), kFloor, {0, 0}, dt);
  // The cap is 1.45 x 100 = 145 N. Over 64 kg and 0.01 s that gives 0.02266 m/s, and the heavy
  // damping leaves 0.02224.
  EXPECT_NEAR(body.velocity.x, 1.45f * k / 64.0f * dt * (1.0f - 1.85f * dt), 1e-6f);
  EXPECT_EQ(body.velocity.y, 0.0f);
  EXPECT_EQ(body.angularVel, Vec3f{});  // held at the centre: no lever, no torque

  // Below the cap the spring-damper acts in full: 100 N/m over 0.5 m.
  CoopSharedCargoBody near = recorderAt({0, 5, 0}, 0.0f);
  const CoopGrabHandle close{1, {0, 0, 0}, {0.5f, 5, 0}, k, true};
  near.step(std::span(&close, 1), kFloor, {0, 0}, dt);
  // The body starts at rest, so the damper part adds nothing and the force is 50 N, well under the
  // 145 N cap.
  EXPECT_NEAR(near.velocity.x, 50.0f / 64.0f * dt * (1.0f - 1.85f * dt), 1e-6f);
}

TEST(CoopSharedCargoBody, OffCentreHoldTurnsTheBodyWithinTheTiltLimits) {
  CoopSharedCargoBody body = recorderAt({0, 5, 0}, 0.0f);
  // Pull the +x end of the crate upward: torque r x F = (1,0,0) x (0,F,0) = (0,0,F) rolls it.
  const CoopGrabHandle lift{1, {1, 0, 0}, {1, 6, 0}, 50.0f, true};
  body.step(std::span(&lift, 1), kFloor, {0, 0}, 0.01f);
  EXPECT_GT(body.angularVel.z, 0.0f);
  // The torque has no x component, so the result is exactly zero rather than merely small.
  EXPECT_EQ(body.angularVel.x, 0.0f);
  EXPECT_GT(body.rollRad, 0.0f);

  CoopSharedCargoBody spun = recorderAt({0, 50, 0}, 0.0f);
  for (int i = 0; i < 200; ++i) {
    // The spin is set again before each step, since damping would otherwise wear it down. At 40
    // rad/s a step turns about 1.3 rad, past the 0.95 limit at once, and 200 steps bring the yaw
    // to about 260 rad.
    spun.angularVel = {40, 40, -40};
    spun.step({}, kFloor, {0, 0}, 0.033f);
    ASSERT_LE(std::abs(spun.pitchRad), 0.95f);
    ASSERT_LE(std::abs(spun.rollRad), 0.95f);
  }
  EXPECT_EQ(spun.pitchRad, 0.95f);
  EXPECT_EQ(spun.rollRad, -0.95f);
  EXPECT_GT(spun.yawRad, 200.0f);  // yaw is never clamped
}

TEST(CoopSharedCargoBody, TwoHandsHoldTheCrateBetweenThemWithoutDamage) {
  CoopSharedCargoBody body = recorderAt({0.18f, 1.35f, 1.15f});
  // The hands pull towards different points with different grips, so the crate has to settle at a
  // balance between them while carrying its weight of about 628 N.
  const std::array<CoopGrabHandle, 2> hands{
      CoopGrabHandle{1, {-0.2f, 0.3f, 0}, {-0.42f, 2.25f, 0.86f}, 2800, true},
      CoopGrabHandle{2, {0.2f, 0.3f, 0}, {0.85f, 4.15f, 0.76f}, 2600, true}};
  // Twenty seconds at 60 steps per second, enough for the swing to die out before the speed is
  // checked.
  for (int i = 0; i < 1200; ++i) body.step(hands, kFloor, {0, 0}, 1.0f / 60.0f);
  EXPECT_GT(body.position.y, kFloor + 0.36f);  // off the floor, hanging in the hands
  EXPECT_LT(std::abs(body.velocity.y), 0.01f);
  // Being pulled hard or swinging costs nothing as long as no damaging impact occurs, so the full
  // value remains.
  EXPECT_EQ(body.crackCount, 0);
  EXPECT_EQ(body.currentValueUSD, 175000);
}

}  // namespace
}  // namespace nimbrel
