// Haptic signatures callers attach to a cue. This version renders none of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbrel {

enum class NimbrelHapticSignature : std::uint8_t {
  heavyLatch,
  softClick,
  rumbleImpact,
  windGust,
  beatPulse,
  successChime,
};

inline constexpr std::array<NimbrelHapticSignature, 6> kAllHapticSignatures{
    NimbrelHapticSignature::heavyLatch,   NimbrelHapticSignature::softClick,
    NimbrelHapticSignature::rumbleImpact, NimbrelHapticSignature::windGust,
    NimbrelHapticSignature::beatPulse,    NimbrelHapticSignature::successChime};

std::string_view rawValue(NimbrelHapticSignature signature);
std::optional<NimbrelHapticSignature> hapticSignatureFromRawValue(std::string_view raw);

}  // namespace nimbrel
