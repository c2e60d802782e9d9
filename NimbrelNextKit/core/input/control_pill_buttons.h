// The control pill's five glass buttons, left to right: the symbol each shows, the label
// assistive technology reads, the cue and haptic it plays when pressed, and the sheet it opens.
#pragma once

#include <array>
#include <string_view>

#include "core/foley/foley_cue.h"
#include "core/foley/haptic_signature.h"

namespace nimbrel {

enum class ControlPillSheet { voice, viralReel, share, ecosystem, studioPass };

struct ControlPillButton {
  std::string_view symbol;
  std::string_view accessibilityLabel;
  SoundFab3FoleyCue cue;
  NimbrelHapticSignature haptic;
  ControlPillSheet sheet;
};

inline constexpr std::array<ControlPillButton, 5> kControlPillButtons{{
    {"mic.fill", "Hands-Free Offline Voice", SoundFab3FoleyCue::uiGlassConfirm,
     NimbrelHapticSignature::softClick, ControlPillSheet::voice},
    {"film.stack.fill", "Export 9:16 Viral Reel", SoundFab3FoleyCue::uiGlassConfirm,
     NimbrelHapticSignature::softClick, ControlPillSheet::viralReel},
    {"square.and.arrow.up", "Share 3D Blueprint or Live Room", SoundFab3FoleyCue::uiGlassConfirm,
     NimbrelHapticSignature::softClick, ControlPillSheet::share},
    {"door.left.hand.open", "Living Ecosystem Portals & Daily Contracts", SoundFab3FoleyCue::softCloseLatch,
     NimbrelHapticSignature::softClick, ControlPillSheet::ecosystem},
    {"sparkles.rectangle.stack", "Nimbrel Studio Pass", SoundFab3FoleyCue::uiGlassConfirm,
     NimbrelHapticSignature::softClick, ControlPillSheet::studioPass},
}};

// The flag of the pill's view state that presents the sheet ("showVoiceSheet", ...).
std::string_view sheetFlagName(ControlPillSheet sheet);

}  // namespace nimbrel
