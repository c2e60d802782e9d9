#include "core/physics/verlet_cable_solver.h"

#include <algorithm>

namespace nimbrel {

VerletCableSolver::VerletCableSolver(int nodeCount, const Vec3f& start, const Vec3f& end) {
  const int n = nodeCount >= 4 ? nodeCount : 3;
  nodes_.reserve(static_cast<std::size_t>(n));
  const Vec3f span = end - start;
  const float lastIndex = static_cast<float>(n - 1);
  for (int i = 0; i < n; ++i) {
    nodes_.push_back(start + span * (static_cast<float>(i) / lastIndex));
  }
  prevNodes_ = nodes_;
  segmentLengthM_ = std::max(length(span) / lastIndex, 0.05f);
}

void VerletCableSolver::setNodes(std::vector<Vec3f> nodes) {
  const std::size_t kept = std::min(nodes.size(), prevNodes_.size());
  prevNodes_.resize(nodes.size());
  std::copy(nodes.begin() + static_cast<std::ptrdiff_t>(kept), nodes.end(),
            prevNodes_.begin() + static_cast<std::ptrdiff_t>(kept));
  nodes_ = std::move(nodes);
}

void VerletCableSolver::setTotalLength(float totalLengthM) {
  const int n = static_cast<int>(nodes_.size());
  segmentLengthM_ = std::max(totalLengthM / static_cast<float>(std::max(n - 1, 1)), 0.06f);
}

void VerletCableSolver::step(const Vec3f& anchorTop, const std::optional<Vec3f>& payloadBottom,
                             const Vec2f& currentXZ, float gravity, float dt) {
  const std::size_t n = nodes_.size();
  if (n == 0) return;

  const float dt2 = dt * dt;
  const Vec3f accel{currentXZ.x * dt2, -gravity * dt2, currentXZ.y * dt2};
  for (std::size_t i = 1; i < n; ++i) {
    const Vec3f v = nodes_[i] - prevNodes_[i];
    prevNodes_[i] = nodes_[i];
    nodes_[i] = nodes_[i] + kDamping * v + accel;
  }

  const bool pinnedBottom = payloadBottom.has_value();
  for (int pass = 0; pass < kRelaxationPasses; ++pass) {
    nodes_[0] = anchorTop;
    if (pinnedBottom) nodes_[n - 1] = *payloadBottom;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Vec3f d = nodes_[i + 1] - nodes_[i];
      const float len = std::max(length(d), 0.0001f);
      const float c = (len - segmentLengthM_) / len;
      if (i == 0) {
        // The anchor never moves: its neighbour takes the whole correction.
        nodes_[1] -= c * d;
      } else if (pinnedBottom && i == n - 2) {
        nodes_[n - 2] += c * d;
      } else {
        const float half = c / 2.0f;
        nodes_[i] += half * d;
        nodes_[i + 1] -= half * d;
      }
    }
  }
}

}  // namespace nimbrel
