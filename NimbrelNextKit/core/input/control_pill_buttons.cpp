/*
 * Answers the flag name for a pill sheet from a plain switch.
 */
#include "core/input/control_pill_buttons.h"

namespace nimbrel {

std::string_view sheetFlagName(ControlPillSheet sheet) {
  switch (sheet) {
    case ControlPillSheet::voice:
      return "showVoiceSheet";
    case ControlPillSheet::viralReel:
      return "showViralReelSheet";
    case ControlPillSheet::share:
      return "showShareSheet";
    case ControlPillSheet::ecosystem:
      return "showEcosystemSheet";
    case ControlPillSheet::studioPass:
      return "showStudioPassSheet";
  }
  // Reached only by a value outside the enumerators, which gets an empty name.
  return {};
}

}  // namespace nimbrel
