// Boxes that hold the climber figure ClimberRig.qml builds, in the figure's own frame (pelvis at
// the origin, front +z, metres): what other things in the scene must keep clear of.
#pragma once

#include <array>

#include "core/util/vec.h"

namespace cragline {

struct EnvelopeBox {
  nimbrel::Vec3f min;
  nimbrel::Vec3f max;
};

// The belaying pose: legs apart, sitting back, hands at the device in front of the harness.
inline constexpr std::array<EnvelopeBox, 4> kBelayerEnvelope{{
    // Legs, pelvis and harness.
    {{-0.40f, -0.95f, -0.14f}, {0.40f, 0.30f, 0.60f}},
    // Chest (leaning forward, so its back is further forward than the hips') and both arms,
    // elbows out and forearms forward to the device.
    {{-0.40f, 0.30f, -0.08f}, {0.40f, 0.64f, 0.60f}},
    // The pack and its rope coil on the back.
    {{-0.17f, -0.05f, -0.33f}, {0.17f, 0.64f, -0.04f}},
    // Head and helmet.
    {{-0.15f, 0.50f, -0.16f}, {0.15f, 0.92f, 0.30f}},
}};

}  // namespace cragline
