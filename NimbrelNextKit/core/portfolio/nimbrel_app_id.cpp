/*
 * Answers every question about an app from one constant table indexed by the enum's numeric value.
 * The accessors share a single bounds-checked row lookup, while the conversions from an index or a
 * raw value return no value when nothing fits. All the tables are built at compile time, so they
 * can be used even during the start-up of other static objects.
 */
#include "core/portfolio/nimbrel_app_id.h"

namespace nimbrel {

namespace {

// The fields view string literals, so the views handed out by the accessors stay valid for the
// whole run of the program.
struct AppRow {
  std::string_view caseName;
  std::string_view rawValue;
  std::string_view displayName;
  std::string_view appleAppID;
  std::string_view iconSymbol;
  std::string_view shortTagline;
};

// Row i must describe the enumerator with value i. Nothing checks this: two swapped rows would
// compile and give each app the other's name, store page and raw value. Raw values also identify
// apps in stored profiles, so changing one cuts the link to data already saved under the old text.
constexpr std::array<AppRow, kNimbrelAppCount> kRows{{
    {"emberforge", "com.nimbrel.emberforge", "Emberforge 3D", "6470215501", "flame.fill",
     "Pour molten bronze into hand-carved moulds."},
    {"glasshouse", "com.nimbrel.glasshouse", "Glasshouse 3D", "6470215502", "leaf.fill",
     "Grow a living greenhouse, pane by pane."},
    {"voltyard", "com.nimbrel.voltyard", "Voltyard 3D", "6470215503", "bolt.fill",
     "Wire a town's power grid before the storm hits."},
    {"cubewright", "com.nimbrel.cubewright", "Cubewright 3D", "6470215504", "cube.transparent",
     "Sculpt glowing voxel monuments."},
    {"skyferry", "com.nimbrel.skyferry", "Skyferry 3D", "6470215505", "airplane",
     "Fly cargo between floating islands."},
    {"railwright", "com.nimbrel.railwright", "Railwright 3D", "6470215506", "tram.fill",
     "Lay track across canyons and keep the trains on time."},
    {"towerloom", "com.nimbrel.towerloom", "Towerloom 3D", "6470215507", "building.2.fill",
     "Weave skyscrapers out of steel and light."},
    {"anvilworks", "com.nimbrel.anvilworks", "Anvilworks 3D", "6470215508", "hammer.fill",
     "Forge tools in a blacksmith's workshop."},
    {"pigmentfield", "com.nimbrel.pigmentfield", "Pigmentfield 3D", "6470215509", "paintbrush.fill",
     "Paint murals that ripple across whole hillsides."},
    {"chordgarden", "com.nimbrel.chordgarden", "Chordgarden 3D", "6470215510", "music.note",
     "Plant melodies and hear your garden play."},
    {"arcadeloft", "com.nimbrel.arcadeloft", "Arcadeloft 3D", "6470215511", "gamecontroller.fill",
     "Restore a loft full of retro arcade cabinets."},
    {"tidewatch", "com.nimbrel.tidewatch", "Tidewatch 3D", "6470215512", "water.waves",
     "Rope up with your crew and haul to the summit."},
    {"globewright", "com.nimbrel.globewright", "Globewright 3D", "6470215513", "globe.americas.fill",
     "Shape continents on a spinning clay globe."},
    {"starlathe", "com.nimbrel.starlathe", "Starlathe 3D", "6470215514", "sparkles",
     "Turn stardust into ornaments on a cosmic lathe."},
    {"moonkiln", "com.nimbrel.moonkiln", "Moonkiln 3D", "6470215515", "moon.stars.fill",
     "Fire moonlit pottery in a desert kiln."},
    {"sundialyard", "com.nimbrel.sundialyard", "Sundial Yard 3D", "6470215516", "sun.max.fill",
     "Build sundials that track the real sun."},
    {"frostline", "com.nimbrel.frostline", "Frostline 3D", "6470215517", "snowflake",
     "Carve ice palaces before the thaw."},
    {"shellpath", "com.nimbrel.shellpath", "Shellpath 3D", "6470215518", "tortoise.fill",
     "Guide sea turtles home along the reef."},
    {"harefield", "com.nimbrel.harefield", "Harefield 3D", "6470215519", "hare.fill",
     "Race across meadows in a spring relay."},
    {"harborlight", "com.nimbrel.harborlight", "Harborlight 3D", "6470215520", "ferry.fill",
     "Keep the harbour lights burning through the night."},
    {"stormcellar", "com.nimbrel.stormcellar", "Stormcellar 3D", "6470215521", "cloud.bolt.fill",
     "Chase thunderstorms and bottle the lightning."},
    {"atomloom", "com.nimbrel.atomloom", "Atomloom 3D", "6470215522", "atom",
     "Weave molecules into glowing fabric."},
    {"lookoutridge", "com.nimbrel.lookoutridge", "Lookout Ridge 3D", "6470215523", "binoculars.fill",
     "Spot wildlife from a mountain fire tower."},
    {"mapwright", "com.nimbrel.mapwright", "Mapwright 3D", "6470215524", "map.fill",
     "Chart uncharted islands by hand."},
}};

// Casting the counter is correct only while the enumerators run from 0 without gaps and their
// number equals kNimbrelAppCount.
constexpr std::array<NimbrelAppID, kNimbrelAppCount> makeAll() {
  std::array<NimbrelAppID, kNimbrelAppCount> all{};
  for (std::size_t i = 0; i < kNimbrelAppCount; ++i) all[i] = static_cast<NimbrelAppID>(i);
  return all;
}

constexpr std::array<NimbrelAppID, kNimbrelAppCount> kAll = makeAll();

const AppRow& row(NimbrelAppID app) {
  // An enum can hold a value with no enumerator, such as a cast 200. Such a value reads row 0, so
  // the accessors answer as for emberforge instead of reading past the table.
  return kRows[rowIndex(app) < kNimbrelAppCount ? rowIndex(app) : 0];
}

}  // namespace

const std::array<NimbrelAppID, kNimbrelAppCount>& allNimbrelAppIDs() {
  return kAll;
}

std::optional<NimbrelAppID> appAtRow(std::size_t index) {
  // Index 23 gives mapwright and 24 gives no value. A negative number passed in becomes a huge
  // unsigned one and is rejected too. Checking before the cast matters, as the enum holds only
  // eight bits and 256 would otherwise wrap to 0.
  if (index >= kNimbrelAppCount) return std::nullopt;
  return static_cast<NimbrelAppID>(index);
}

std::string_view caseName(NimbrelAppID app) {
  return row(app).caseName;
}
std::string_view rawValue(NimbrelAppID app) {
  return row(app).rawValue;
}

// The match is exact and case-sensitive over the full raw value: "com.nimbrel.tidewatch" is found
// at row 11, while the case name "tidewatch" alone gives no value.
std::optional<NimbrelAppID> appIDFromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < kNimbrelAppCount; ++i) {
    if (kRows[i].rawValue == raw) return static_cast<NimbrelAppID>(i);
  }
  return std::nullopt;
}

// Display names can't be derived from case names: sundialyard is shown as "Sundial Yard 3D", in
// two words.
std::string_view displayName(NimbrelAppID app) {
  return row(app).displayName;
}
std::string_view appleAppID(NimbrelAppID app) {
  return row(app).appleAppID;
}

// Returns an owning string, unlike the other text accessors, because the joined text exists
// nowhere in the table for a view to refer to.
std::string appStoreURL(NimbrelAppID app) {
  std::string url(kAppStoreHost);
  url += "/app/id";
  url += row(app).appleAppID;
  return url;
}

std::string_view iconSymbol(NimbrelAppID app) {
  return row(app).iconSymbol;
}
std::string_view shortTagline(NimbrelAppID app) {
  return row(app).shortTagline;
}

}  // namespace nimbrel
