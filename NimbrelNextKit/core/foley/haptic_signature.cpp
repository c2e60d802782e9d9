/*
 * Maps haptic signatures to their text names and back through one table indexed by enumerator
 * value; an unknown name gives nullopt.
 */
#include "core/foley/haptic_signature.h"

namespace nimbrel {

namespace {
// Must stay in the enum's declaration order, since rawValue uses the enumerator's value as the
// index.
constexpr std::array<std::string_view, 6> kNames{"heavyLatch", "softClick", "rumbleImpact",
                                                 "windGust",   "beatPulse", "successChime"};
}  // namespace

std::string_view rawValue(NimbrelHapticSignature signature) {
  return kNames[static_cast<std::size_t>(signature)];
}

std::optional<NimbrelHapticSignature> hapticSignatureFromRawValue(std::string_view raw) {
  for (const NimbrelHapticSignature signature : kAllHapticSignatures) {
    if (rawValue(signature) == raw) return signature;
  }
  return std::nullopt;
}

}  // namespace nimbrel
