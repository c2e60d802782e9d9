// A rope or cable as a chain of equal point masses joined by rigid distance constraints of one
// rest length, advanced by damped position Verlet integration and six relaxation passes.
// Node 0 is the top end (pinned to the anchor every step); the last node is the bottom end,
// pinned to the payload when one is given and free otherwise.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/util/vec.h"

namespace nimbrel {

class VerletCableSolver {
 public:
  // Lays max(nodeCount, 3) nodes on the straight line from start to end, at rest.
  VerletCableSolver(int nodeCount, const Vec3f& start, const Vec3f& end);

  // Current node positions, top end first. The reference stays valid until setNodes().
  const std::vector<Vec3f>& nodes() const { return nodes_; }
  // The positions one step earlier; nodes()[i] - prevNodes()[i] is the implicit velocity.
  std::span<const Vec3f> prevNodes() const { return prevNodes_; }
  // Teleports the rope. The history is kept for nodes that existed before, so the next step
  // sees the jump as velocity; added nodes start at rest. An empty rope makes step() a no-op.
  void setNodes(std::vector<Vec3f> nodes);

  float segmentLengthM() const { return segmentLengthM_; }
  void setSegmentLengthM(float lengthM) { segmentLengthM_ = lengthM; }
  // Rest length from a total rope length: L / (N - 1), floored at 0.06 m.
  void setTotalLength(float totalLengthM);

  // One step. currentXZ is a horizontal acceleration (x, z) on every free node, gravity the
  // magnitude of the downward acceleration. Nothing is validated: a non-finite input spreads
  // into the node positions but never leaves the arrays' bounds.
  void step(const Vec3f& anchorTop, const std::optional<Vec3f>& payloadBottom, const Vec2f& currentXZ,
            float gravity, float dt);

  // The arguments of one step() of one rope.
  struct StepRequest {
    VerletCableSolver* rope = nullptr;
    Vec3f anchorTop;
    std::optional<Vec3f> payloadBottom;
    Vec2f currentXZ;
    float gravity = 0.0f;
    float dt = 0.0f;
  };
  // Steps several distinct ropes; each ends exactly, bit for bit, as its own step() would
  // leave it. Their corrections interleave, so independent ropes cost little more than the
  // longest one.
  static void stepTogether(std::span<const StepRequest> requests);

  static constexpr int kRelaxationPasses = 6;
  static constexpr float kDamping = 0.982f;

 private:
  // Integrates and pins; returns false when the rope was too short for the wavefront and has
  // been relaxed completely already.
  bool beginStep(const StepRequest& request);
  // Tick s of the relaxation wavefront (see the source).
  void relaxTick(std::size_t tick, bool pinnedBottom);
  std::size_t relaxTicks() const;

  std::vector<Vec3f> nodes_;
  std::vector<Vec3f> prevNodes_;
  float segmentLengthM_ = 0.05f;
};

}  // namespace nimbrel
