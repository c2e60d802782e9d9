// The fixed points of the summit pitch, in scene metres with y up: where the simulation pins the
// ropes and the crate, where the ropes are laid out before they settle, where the scene places its
// climbers, rings and rock bursts, and where the co-op bots stand.
//
// A few points appear twice with slightly different numbers, and both are meant: the ropes are
// laid out a little off their pins (belay z 0.85 against the pinned 0.86, top anchor z 0.72
// against 0.76), the warm-up steps pull them onto the pins, and the settled state depends on
// both, bit for bit. The names say which is which: kLaid* for the layout, the plain names for
// the pins the simulation holds every frame.
#pragma once

#include <array>

#include "core/util/vec.h"

namespace cragline::pitch {

using nimbrel::Vec3f;

// ---- The simulation's pins, every frame -------------------------------------------------------

// Belay station: the climbing rope's bottom pin, the haul rope's top pin and player 1's hand.
inline constexpr Vec3f kBelayStation{-0.42f, 2.25f, 0.86f};
// Top anchor of the climbing rope: x and z are fixed, y bobs about kTopAnchorRestY.
inline constexpr float kTopAnchorX = 0.85f;
inline constexpr float kTopAnchorRestY = 4.15f;
inline constexpr float kTopAnchorZ = 0.76f;
// Bottom pin of the haul rope, where the pack hangs: x sways about kPackPinRestX, y follows the
// haul height, z is fixed.
inline constexpr float kPackPinRestX = 0.18f;
inline constexpr float kPackPinZ = 1.18f;
// The floor the crate cannot fall through.
inline constexpr float kCargoFloorY = 0.2f;

// ---- The layout the store is built with --------------------------------------------------------

// The climbing rope is laid from the top anchor down to the belay station, the haul rope from
// the belay station down to the crate.
inline constexpr Vec3f kLaidTopAnchor{0.85f, 4.18f, 0.72f};
inline constexpr Vec3f kLaidBelayStation{-0.42f, 2.25f, 0.85f};
// Where the crate starts, also the haul rope's laid bottom end and the crate node's first place
// in the scene.
inline constexpr Vec3f kCrateStart{0.18f, 1.35f, 1.15f};

// ---- The scene ---------------------------------------------------------------------------------

// The cliff's origin.
inline constexpr Vec3f kCliffAt{0.0f, 0.0f, -0.3f};
// The lead climber below the top anchor, facing the cliff (yaw pi), and the belayer at the belay
// station, turned 0.3 rad from it (yaw pi - 0.3).
inline constexpr Vec3f kLeadClimberAt{0.85f, 3.95f, 0.72f};
inline constexpr float kLeadClimberYawRad = 3.14159265f;
inline constexpr Vec3f kBelayerAt{-0.42f, 2.02f, 0.82f};
inline constexpr float kBelayerYawRad = 2.8415926f;
// The three anchor rings on the cliff.
inline constexpr std::array<Vec3f, 3> kAnchorRings{{
    {0.25f, 3.25f, 0.72f},
    {-0.35f, 2.35f, 0.78f},
    {0.82f, 4.45f, 0.68f},
}};
// The crate hangs this far below the end of the haul line.
inline constexpr float kCrateHangBelowHaulEnd = 0.25f;
// Each rockfall bursts here, its shards falling to kRockfallFloorY. The opening burst, made when
// the scene is built, starts a little lower and its shards come to rest higher up.
inline constexpr Vec3f kRockfallBurstAt{0.3f, 5.2f, 0.95f};
inline constexpr float kRockfallFloorY = -0.4f;
inline constexpr Vec3f kOpeningBurstAt{0.4f, 5.1f, 0.95f};
inline constexpr float kOpeningBurstFloorY = 0.35f;

// ---- The co-op bots ----------------------------------------------------------------------------

// Where the bots of crew slots 2, 3 and 4 are seeded.
inline constexpr std::array<Vec3f, 3> kCoopBotAnchors{{
    {0.8f, 2.0f, 0.8f},
    {1.2f, 2.0f, 0.8f},
    {1.6f, 2.0f, 0.8f},
}};

}  // namespace cragline::pitch
