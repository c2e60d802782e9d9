// The frame loop's time step: the renderer reports an absolute time per frame, the
// simulation wants a bounded step. The first frame has no predecessor and takes 1/60 s.
#pragma once

namespace cragline {

class FrameClock {
 public:
  static constexpr float kFirstFrameDt = 1.0f / 60.0f;
  static constexpr double kMinDt = 0.004;
  static constexpr double kMaxDt = 0.033;

  // The step for a frame rendered at rendererTime (seconds); remembers the time. The
  // difference is taken in double precision, clamped to [0.004, 0.033] and then narrowed.
  float advance(double rendererTime);

  // Renderer time of the previous frame; 0 until the first frame.
  double lastTime() const { return lastTime_; }

 private:
  double lastTime_ = 0.0;
};

}  // namespace cragline
