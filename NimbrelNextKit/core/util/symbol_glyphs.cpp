#include "core/util/symbol_glyphs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nimbrel {

namespace {

// Code points of the icon font shipped by Debian (Material Design Icons 1.6), chosen for the
// closest meaning. Kept sorted by name for the binary search below.
constexpr std::array<std::pair<std::string_view, char32_t>, 59> kGlyphs = {{
    {"airplane", 0xF01D},                  // airplane
    {"arrow.up.circle.fill", 0xF05F},      // arrow-up-bold-circle
    {"arrow.up.right.square", 0xF3CC},     // open-in-new
    {"atom", 0xF2D9},                      // hexagon-outline
    {"binoculars.fill", 0xF0A5},           // binoculars
    {"bolt.fill", 0xF241},                 // flash
    {"building.2.fill", 0xF146},           // city
    {"checkmark.circle.fill", 0xF133},     // checkbox-marked-circle
    {"checkmark.seal.fill", 0xF47A},       // seal
    {"circle", 0xF130},                    // checkbox-blank-circle-outline
    {"cloud.bolt.fill", 0xF593},           // weather-lightning
    {"cube.transparent", 0xF1A7},          // cube-outline
    {"door.left.hand.open", 0xF327},       // launch
    {"ferry.fill", 0xF213},                // ferry
    {"figure.climbing", 0xF64C},           // human-handsup
    {"figure.golf", 0xF23B},               // flag
    {"film.stack.fill", 0xF230},           // filmstrip
    {"flame.fill", 0xF238},                // fire
    {"gamecontroller.fill", 0xF2B4},       // google-controller
    {"gearshape.2.fill", 0xF493},          // settings
    {"globe", 0xF1E7},                     // earth
    {"globe.americas.fill", 0xF1E7},       // earth
    {"hammer.fill", 0xF29B},               // gavel
    {"hare.fill", 0xF46E},                 // run
    {"leaf.fill", 0xF32A},                 // leaf
    {"lock.circle", 0xF341},               // lock-outline
    {"lock.fill", 0xF33E},                 // lock
    {"map.fill", 0xF34D},                  // map
    {"mic.circle.fill", 0xF36C},           // microphone, drawn on a filled disc
    {"mic.fill", 0xF36C},                  // microphone
    {"moon.stars.fill", 0xF594},           // weather-night
    {"mountain.2.fill", 0xF509},           // terrain
    {"music.note", 0xF387},                // music-note
    {"paintbrush.fill", 0xF0E3},           // brush
    {"paintpalette.fill", 0xF3D8},         // palette
    {"person.3.fill", 0xF00E},             // account-multiple
    {"pin.fill", 0xF403},                  // pin
    {"qrcode", 0xF432},                    // qrcode
    {"record.circle.fill", 0xF44A},        // record
    {"sailboat.fill", 0xF213},             // ferry
    {"shield.lefthalf.filled", 0xF498},    // shield
    {"snowflake", 0xF598},                 // weather-snowy
    {"sparkles", 0xF068},                  // auto-fix
    {"sparkles.rectangle.stack", 0xF328},  // layers
    {"sparkles.rectangle.stack.fill", 0xF328},
    {"square.and.arrow.up", 0xF497},   // share-variant
    {"square.grid.3x3.fill", 0xF2C1},  // grid
    {"star.fill", 0xF4CE},             // star
    {"sun.max.fill", 0xF5A8},          // white-balance-sunny
    {"ticket.fill", 0xF516},           // ticket
    {"tortoise.fill", 0xF3E9},         // paw
    {"tram.fill", 0xF52D},             // tram
    {"trophy.fill", 0xF538},           // trophy
    {"video.fill", 0xF567},            // video
    {"water.waves", 0xF58C},           // water
    {"waveform.circle.fill", 0xF430},  // pulse, drawn on a filled disc
    {"wind", 0xF59D},                  // weather-windy
    {"xmark", 0xF156},                 // close
    {"xmark.circle.fill", 0xF156},
}};

constexpr char32_t kFallbackGlyph = 0xF1A7;  // cube-outline

constexpr bool isSorted() {
  for (std::size_t i = 1; i < kGlyphs.size(); ++i) {
    if (!(kGlyphs[i - 1].first < kGlyphs[i].first)) return false;
  }
  return true;
}
static_assert(isSorted(), "keep the glyph table sorted by symbol name");

const std::pair<std::string_view, char32_t>* find(std::string_view name) {
  auto it = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), name,
                             [](const auto& entry, std::string_view key) { return entry.first < key; });
  return (it != kGlyphs.end() && it->first == name) ? &*it : nullptr;
}

}  // namespace

char32_t symbolGlyph(std::string_view symbolName) {
  const auto* entry = find(symbolName);
  return entry ? entry->second : kFallbackGlyph;
}

bool hasSymbolGlyph(std::string_view symbolName) {
  return find(symbolName) != nullptr;
}

std::string symbolGlyphUtf8(std::string_view symbolName) {
  // Every glyph of the font lies in the Private Use Area U+F000..U+FFFF: three UTF-8 bytes.
  const char32_t c = symbolGlyph(symbolName);
  std::string out;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

}  // namespace nimbrel
