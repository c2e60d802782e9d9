#include "scene/camera_orbit.h"

#include <algorithm>
#include <cmath>

#include "core/realism/procedural_weathering_baker.h"
#include "scene/scene_placement.h"
#include "scene_math/summit_world.h"

namespace cragline {

CameraOrbit::CameraOrbit(QObject* parent) : QObject(parent) {
  reset();
}

void CameraOrbit::setHome(const QVector3D& home) {
  if (home == home_) return;
  home_ = home;
  emit homeChanged();
  reset();
}

void CameraOrbit::setTarget(const QVector3D& target) {
  if (target == target_) return;
  target_ = target;
  emit targetChanged();
  reset();
}

void CameraOrbit::reset() {
  const QVector3D offset = home_ - target_;
  distance_ = offset.length();
  if (distance_ <= 0.0f) {
    distance_ = 1.0f;
    yaw_ = pitch_ = 0.0f;
  } else {
    yaw_ = std::atan2(offset.x(), offset.z());
    pitch_ = std::asin(offset.y() / distance_);
  }
  place();
}

void CameraOrbit::orbit(double dxPixels, double dyPixels) {
  if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels)) return;
  yaw_ -= static_cast<float>(dxPixels) * 0.005f;
  pitch_ = std::clamp(pitch_ + static_cast<float>(dyPixels) * 0.005f,
                      lowestPitch(kSummitOrbit, distance_, target_.y()), kSummitOrbit.maxPitch);
  place();
}

void CameraOrbit::zoom(double steps) {
  if (!std::isfinite(steps)) return;
  distance_ = std::clamp(distance_ * std::pow(0.9f, static_cast<float>(steps)), kSummitOrbit.minDistance,
                         kSummitOrbit.maxDistance);
  place();
}

void CameraOrbit::place() {
  // The target lies inside the rock: close in, the camera backs out of the tower far enough to
  // see it from outside (it stays further away while its way in is blocked), and it never
  // sinks below the floor over the clouds at the distance it ends up at.
  const nimbrel::Vec3f target{target_.x(), target_.y(), target_.z()};
  float distance = distance_;
  nimbrel::Vec3f offset;
  for (int pass = 0; pass < 3; ++pass) {
    pitch_ = std::max(pitch_, lowestPitch(kSummitOrbit, distance, target.y));
    offset = {std::sin(yaw_) * std::cos(pitch_), std::sin(pitch_), std::cos(yaw_) * std::cos(pitch_)};
    distance = std::max(distance_, towerClearance(target, offset, kSummitOrbit,
                                                  &nimbrel::ProceduralWeatheringBaker::valueNoise));
  }
  pitch_ = std::max(pitch_, lowestPitch(kSummitOrbit, distance, target.y));
  offset = {std::sin(yaw_) * std::cos(pitch_), std::sin(pitch_), std::cos(yaw_) * std::cos(pitch_)};
  position_ = target_ + QVector3D(offset.x, offset.y, offset.z) * distance;
  rotation_ = lookRotation(position_, target_);
  emit placed();
}

}  // namespace cragline
