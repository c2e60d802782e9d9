#include "core/physics/verlet_cable_solver.h"

#include <algorithm>

namespace nimbrel {

namespace {

// Segment i reads and writes nodes i and i + 1 only.
inline void relaxSegment(Vec3f* nodes, std::size_t i, std::size_t segments, float restLength,
                         bool pinnedBottom) {
  const Vec3f d = nodes[i + 1] - nodes[i];
  const float len = std::max(length(d), 0.0001f);
  const float c = (len - restLength) / len;
  if (i == 0) {
    // The anchor never moves: its neighbour takes the whole correction.
    nodes[1] -= c * d;
  } else if (pinnedBottom && i == segments - 1) {
    // Nor does a pinned bottom node.
    nodes[i] += c * d;
  } else {
    const float half = c / 2.0f;
    nodes[i] += half * d;
    nodes[i + 1] -= half * d;
  }
}

}  // namespace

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
  const StepRequest request{this, anchorTop, payloadBottom, currentXZ, gravity, dt};
  stepTogether({&request, 1});
}

// The six relaxation passes each run over the segments top to bottom, every segment seeing
// the positions the segment before it corrected. Done literally that is one chain of
// 6 x (N - 1) dependent square roots and divisions. They run instead as a wavefront: at tick
// s, pass p corrects segment s - 2p. Segment i of pass p needs segment i - 1 of the same pass
// and segment i + 1 of the pass before, both from earlier ticks, and the segments of one tick
// share no node. So every correction sees exactly the values the pass-by-pass order gives
// it, bit for bit, while the corrections of one tick (and of other ropes) overlap in the
// processor.
void VerletCableSolver::stepTogether(std::span<const StepRequest> requests) {
  std::size_t ticks = 0;
  for (const StepRequest& r : requests) {
    if (r.rope->beginStep(r)) ticks = std::max(ticks, r.rope->relaxTicks());
  }
  for (std::size_t s = 0; s < ticks; ++s) {
    for (const StepRequest& r : requests) {
      if (r.rope->nodes_.size() >= 3) r.rope->relaxTick(s, r.payloadBottom.has_value());
    }
  }
}

bool VerletCableSolver::beginStep(const StepRequest& request) {
  const std::size_t n = nodes_.size();
  if (n == 0) return false;

  const float dt2 = request.dt * request.dt;
  const Vec3f accel{request.currentXZ.x * dt2, -request.gravity * dt2, request.currentXZ.y * dt2};
  for (std::size_t i = 1; i < n; ++i) {
    const Vec3f v = nodes_[i] - prevNodes_[i];
    prevNodes_[i] = nodes_[i];
    nodes_[i] = nodes_[i] + kDamping * v + accel;
  }

  const bool pinnedBottom = request.payloadBottom.has_value();
  if (n < 3) {
    // Two nodes: segment 0 moves the pinned bottom node, so every pass pins it again.
    for (int pass = 0; pass < kRelaxationPasses; ++pass) {
      nodes_[0] = request.anchorTop;
      if (pinnedBottom) nodes_[n - 1] = *request.payloadBottom;
      if (n == 2) relaxSegment(nodes_.data(), 0, 1, segmentLengthM_, pinnedBottom);
    }
    return false;
  }
  // From three nodes on no segment moves node 0 or a pinned bottom node, so pinning them
  // once equals pinning them before every pass.
  nodes_[0] = request.anchorTop;
  if (pinnedBottom) nodes_[n - 1] = *request.payloadBottom;
  return true;
}

std::size_t VerletCableSolver::relaxTicks() const {
  return nodes_.size() - 1 + 2 * (kRelaxationPasses - 1);
}

void VerletCableSolver::relaxTick(std::size_t tick, bool pinnedBottom) {
  Vec3f* nodes = nodes_.data();
  const std::size_t segments = nodes_.size() - 1;
  const float restLength = segmentLengthM_;
  // Passes whose segment tick - 2p exists: tick - 2p < segments, p <= tick / 2, p < 6.
  const std::size_t firstPass = tick >= segments ? (tick - segments + 2) / 2 : 0;
  const std::size_t lastPass = std::min<std::size_t>(tick / 2, kRelaxationPasses - 1);
  for (std::size_t p = firstPass; p <= lastPass; ++p) {
    relaxSegment(nodes, tick - 2 * p, segments, restLength, pinnedBottom);
  }
}

}  // namespace nimbrel
