#include "scene/camera_orbit.h"

#include <algorithm>
#include <cmath>

#include "scene/scene_placement.h"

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
  pitch_ = std::clamp(pitch_ + static_cast<float>(dyPixels) * 0.005f, -0.35f, 1.3f);
  place();
}

void CameraOrbit::zoom(double steps) {
  if (!std::isfinite(steps)) return;
  distance_ = std::clamp(distance_ * std::pow(0.9f, static_cast<float>(steps)), 3.0f, 40.0f);
  place();
}

void CameraOrbit::place() {
  const QVector3D offset(std::sin(yaw_) * std::cos(pitch_), std::sin(pitch_),
                         std::cos(yaw_) * std::cos(pitch_));
  position_ = target_ + offset * distance_;
  rotation_ = lookRotation(position_, target_);
  emit placed();
}

}  // namespace cragline
