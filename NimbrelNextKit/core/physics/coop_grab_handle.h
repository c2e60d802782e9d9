// One player's hold on a shared cargo body: a capped spring-damper pulling a point fixed in the
// body toward that player's hand.
#pragma once

#include <cstdint>

#include "core/util/vec.h"

namespace nimbrel {

struct CoopGrabHandle {
  std::uint8_t playerSlot = 0;
  Vec3f localAnchor;           // held point in the body frame, metres from the centre
  Vec3f handTargetWorld;       // the player's hand, world coordinates
  float gripStrengthN = 0.0f;  // stiffness in N/m; also scales the damping and the force cap
  bool isGrabbing = false;

  friend bool operator==(const CoopGrabHandle&, const CoopGrabHandle&) = default;
};

}  // namespace nimbrel
