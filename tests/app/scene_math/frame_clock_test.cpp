#include "scene_math/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cragline {
namespace {

TEST(FrameClock, StepsFollowTheRendererTime) {
  struct Frame {
    double time;
    float dt;
  };
  // First frame 1/60 whatever the time; 10 ms later 0.01; a 0.2 s hitch is clamped to 0.033;
  // a time that does not advance, or goes back, still gives the 0.004 floor.
  const Frame frames[] = {{5000.0, 1.0f / 60.0f}, {5000.01, 0.01f},   {5000.21, 0.033f},
                          {5000.21, 0.004f},      {5000.1, 0.004f},   {5000.102, 0.004f},
                          {5000.122, 0.02f},      {5000.155, 0.033f}, {std::nan(""), 0.004f}};
  FrameClock clock;
  EXPECT_EQ(clock.lastTime(), 0.0);
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.time);
    EXPECT_NEAR(clock.advance(f.time), f.dt, 1e-6f);
  }
}

TEST(FrameClock, DifferenceIsTakenInDoublePrecision) {
  // At a renderer time of days, float subtraction would lose the milliseconds.
  FrameClock clock;
  clock.advance(400000.0);
  EXPECT_FLOAT_EQ(clock.advance(400000.0125), 0.0125f);
  EXPECT_EQ(clock.lastTime(), 400000.0125);
}

}  // namespace
}  // namespace cragline
