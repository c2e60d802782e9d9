#include "scene_math/frame_clock.h"

#include <algorithm>

namespace cragline {

float FrameClock::advance(double rendererTime) {
  float dt = kFirstFrameDt;
  if (lastTime_ != 0.0) {
    const double diff = rendererTime - lastTime_;
    // A time that does not advance (or is not a number) still moves the world by the floor.
    dt = static_cast<float>(diff > kMinDt ? std::min(diff, kMaxDt) : kMinDt);
  }
  lastTime_ = rendererTime;
  return dt;
}

}  // namespace cragline
