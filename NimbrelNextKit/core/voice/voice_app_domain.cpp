/*
 * Keeps the phrase tables of the voice domains and answers lookups by domain. The rows are built
 * once, on first use, and a second structure derived from them gives callers spans over the same
 * keywords. Lookups by domain use the enum's numeric value as an index into either structure, so
 * the rows must stand in exactly the order of the enum. A value outside the enum's range gives an
 * empty result. Everything handed out refers to static data that is not changed after it is built,
 * so callers may keep the views and spans.
 */
#include "core/voice/voice_app_domain.h"

#include <string>
#include <vector>

namespace nimbrel {

namespace {

// Owning form of one intent. The string views point at string literals, which last as long as the
// program, while the keywords need a vector because rows hold different numbers of them.
struct IntentRow {
  // A keyword also matches inside a longer word, so a short one reaches further than it seems:
  // "pla" occurs in "plate". A row with no keywords must come last in its domain, because rows
  // after it would not be reached.
  std::vector<std::string_view> keywords;  // empty: the domain's default
  std::string_view actionID;
  std::string_view slotValue;
  // Fixed text: no part of the phrase is inserted. The platepress reply for a material change is
  // the same whether the user said PETG or PLA.
  std::string_view spokenReply;
};

// One domain's complete entry. A new domain needs an enumerator, a row at the same position and a
// higher kVoiceAppDomainCount, all changed together.
struct DomainRow {
  // Lookups by domain do not search for this field; they trust the row's position. It is read when
  // going the other way, from a row to its enumerator, so a misplaced row would make the two
  // directions disagree.
  VoiceAppDomain domain;
  std::string_view raw;
  // Handed out as a span over this vector's own storage, so the vector must not change once the
  // table is built.
  std::vector<std::string_view> quickCommands;
  // The order is the matching priority. "Quote this plate" contains both "quote" and, inside
  // "plate", "pla"; it resolves to quote_plate because that row comes first. In millcraft the stop
  // row leads, so "stop the toolpath" stops the mill although "toolpath" is a keyword of a later
  // row.
  std::vector<IntentRow> intents;
  std::string_view hint;
};

using D = VoiceAppDomain;

// The phrase tables, in case-list order. Quick commands are chosen so that each resolves to a
// different intent of its own domain.
const std::vector<DomainRow>& table() {
  // A function-local static is initialised on the first call, and the language makes that
  // initialisation thread-safe. It also lets code that runs during static initialisation elsewhere
  // use the table without depending on the order of source files.
  static const std::vector<DomainRow> rows = {
      {D::hearthplan,
       "hearthplan",
       {"Snap sofa to wall", "Measure the room", "Add a floor lamp"},
       {{{"snap", "align", "wall"},
         "snap_to_wall",
         "wallSnap",
         "Snapping the furniture flush to the nearest wall."},
        {{"measure", "size", "dimension"},
         "measure_room",
         "roomSize",
         "Measuring walls, doors and clearances."},
        {{"lamp", "light"}, "add_lamp", "floorLamp", "Adding a warm floor lamp beside the seating."}},
       "Say snap sofa to wall, measure the room, or add a floor lamp."},
      {D::glowfest,
       "glowfest",
       {"Start the light show", "Sync to music", "Dim the strands"},
       {{{"show", "start", "play"}, "start_show", "lightShow", "Starting the light show on every strand."},
        {{"music", "beat", "sync"}, "sync_music", "beatSync", "Syncing the strands to the beat."},
        {{"dim", "fade", "darker"}, "dim_strands", "strandDim", "Dimming the strands to a soft glow."}},
       "Say start the light show, sync to music, or dim the strands."},
      {D::giftgrove,
       "giftgrove",
       {"Hang a bauble", "Wrap the next gift", "Light the tree"},
       {{{"bauble", "ornament", "hang"},
         "hang_ornament",
         "bauble",
         "Hanging a glass bauble on the nearest branch."},
        {{"wrap", "gift", "ribbon"}, "wrap_gift", "giftWrap", "Wrapping the next gift with a red ribbon."},
        {{"light", "tree", "star"}, "light_tree", "treeLights", "Lighting the tree from the star down."}},
       "Say hang a bauble, wrap the next gift, or light the tree."},
      {D::windbench,
       "windbench",
       {"Raise the airspeed", "Release smoke trail", "Reset the model"},
       {{{"airspeed", "faster", "speed", "raise"},
         "raise_airspeed",
         "airspeed",
         "Raising tunnel airspeed by ten metres per second."},
        {{"smoke", "trail", "flow"},
         "release_smoke",
         "smokeTrail",
         "Releasing a smoke trail over the model."},
        {{"reset", "zero"}, "reset_model", "modelReset", "Resetting the model to zero yaw."}},
       "Say raise the airspeed, release smoke trail, or reset the model."},
      {D::tickwright,
       "tickwright",
       {"Wind the mainspring", "Check the beat rate", "Open the caseback"},
       {{{"mainspring", "wind", "crown"},
         "wind_mainspring",
         "mainspring",
         "Winding the mainspring to a full reserve."},
        {{"beat", "rate", "timing"},
         "check_rate",
         "beatRate",
         "Checking the beat rate on the timing machine."},
        {{"caseback", "open"}, "open_caseback", "caseback", "Opening the caseback to show the movement."}},
       "Say wind the mainspring, check the beat rate, or open the caseback."},
      {D::orbitarium,
       "orbitarium",
       {"Add a moon", "Speed up time", "Show orbits"},
       {{{"moon", "satellite"}, "add_moon", "moon", "Adding a small moon on a stable orbit."},
        {{"speed", "faster", "time"}, "warp_time", "timeWarp", "Speeding up time a hundredfold."},
        {{}, "show_orbits", "orbitPaths", "Showing every orbit in the system."}},
       "Say add a moon, speed up time, or show orbits."},
      {D::platepress,
       "platepress",
       {"Quote this plate", "Switch to PETG", "Slice it thinner"},
       {{{"quote", "price", "cost"},
         "quote_plate",
         "plateQuote",
         "Quoting the plate: filament, time and price."},
        {{"petg", "pla", "material"}, "switch_material", "material", "Switching the plate material."},
        {{"slice", "layer", "thinner"},
         "set_layers",
         "layerHeight",
         "Slicing with thinner layers for a smoother finish."}},
       "Say quote this plate, switch to PETG, or slice it thinner."},
      {D::toppleline,
       "toppleline",
       {"Topple the first domino", "Add a spiral", "Line them up"},
       {{{"topple", "push", "start"},
         "topple_chain",
         "firstDomino",
         "Toppling the first domino. Here it goes!"},
        {{"spiral", "curve"}, "add_spiral", "spiral", "Laying out a spiral of dominoes."},
        {{"line", "straight", "row"}, "add_row", "straightRow", "Lining up a straight row."}},
       "Say topple the first domino, add a spiral, or line them up."},
      {D::millcraft,
       "millcraft",
       {"Home the spindle", "Run the toolpath", "Stop the mill"},
       {{{"stop", "halt", "emergency"},
         "stop_mill",
         "spindleStop",
         "Stopping the spindle and parking the gantry."},
        {{"home", "zero"}, "home_axes", "homeAxes", "Homing all three axes."},
        {{"run", "cut", "toolpath"},
         "run_toolpath",
         "toolpath",
         "Running the toolpath at the set feed rate."}},
       "Say home the spindle, run the toolpath, or stop the mill."},
      {D::reefglass,
       "reefglass",
       {"Feed the fish", "Add a coral", "Check the water"},
       {{{"feed", "food"}, "feed_fish", "feeding", "Dropping a pinch of flakes for the fish."},
        {{"coral", "plant", "rock"}, "add_coral", "coral", "Placing a branching coral on the reef."},
        {{}, "water_report", "waterCheck", "Water is clear: 25 degrees, pH 8.2."}},
       "Say feed the fish, add a coral, or check the water."},
      {D::fairwaylab,
       "fairwaylab",
       {"Move the pin", "Add a bunker", "Take a practice swing"},
       {{{"pin", "flag", "hole"}, "move_pin", "pinPosition", "Moving the pin to the back of the green."},
        {{"bunker", "sand", "trap"}, "add_bunker", "bunker", "Shaping a greenside bunker."},
        {{"swing", "shot", "putt"},
         "practice_swing",
         "practiceSwing",
         "Taking a practice swing from the tee."}},
       "Say move the pin, add a bunker, or take a practice swing."},
      {D::bastionfield,
       "bastionfield",
       {"Raise the wall", "Build a tower", "Start the wave"},
       {{{"wall", "barrier"}, "raise_wall", "wall", "Raising a stone wall across the gate."},
        {{"tower", "turret"}, "build_tower", "tower", "Building an archer tower on the ridge."},
        {{"wave", "start", "go"}, "start_wave", "nextWave", "Here comes the next wave!"}},
       "Say raise the wall, build a tower, or start the wave."},
      {D::kilnworks,
       "kilnworks",
       {"Fire the kiln", "Glaze it blue", "Center the clay"},
       {{{"fire", "kiln", "heat"}, "fire_kiln", "firing", "Firing the kiln to cone six."},
        {{"glaze", "colour", "color"}, "apply_glaze", "glaze", "Dipping the pot in glaze."},
        {{"center", "centre", "clay", "wheel"},
         "center_clay",
         "wheelCenter",
         "Centring the clay on the wheel."}},
       "Say fire the kiln, glaze it blue, or center the clay."},
      {D::loomcraft,
       "loomcraft",
       {"Change the thread", "Weave a row", "Pick a pattern"},
       {{{"thread", "yarn", "colour"}, "change_thread", "thread", "Changing to the next thread colour."},
        {{"weave", "row", "shuttle"}, "weave_row", "row", "Throwing the shuttle for another row."},
        {{"pattern", "twill"}, "pick_pattern", "pattern", "Setting up a twill pattern."}},
       "Say change the thread, weave a row, or pick a pattern."},
      {D::orchardkeep,
       "orchardkeep",
       {"Water the trees", "Prune the branches", "Harvest apples"},
       {{{"water", "rain", "irrigate"}, "water_trees", "irrigation", "Watering the orchard rows."},
        {{"prune", "trim", "branch"}, "prune_trees", "pruning", "Pruning the crossing branches."},
        {{"harvest", "pick", "apple"}, "harvest_fruit", "harvest", "Harvesting ripe apples into crates."}},
       "Say water the trees, prune the branches, or harvest apples."},
      {D::beaconcove,
       "beaconcove",
       {"Light the beacon", "Sound the foghorn", "Sweep the beam"},
       {{{"light", "lamp", "beacon"}, "light_beacon", "beacon", "Lighting the beacon for passing ships."},
        {{"fog", "horn"}, "sound_foghorn", "foghorn", "Sounding the foghorn twice."},
        {{"sweep", "beam", "rotate"}, "sweep_beam", "beamSweep", "Sweeping the beam across the bay."}},
       "Say light the beacon, sound the foghorn, or sweep the beam."},
      {D::canopyrig,
       "canopyrig",
       {"Add a rope bridge", "Raise the platform", "Hang a lantern"},
       {{{"bridge", "rope"}, "add_bridge", "ropeBridge", "Stringing a rope bridge between the trunks."},
        {{"platform", "deck", "raise"}, "raise_platform", "platform", "Raising the platform one metre."},
        {{"lantern", "lamp"}, "hang_lantern", "lantern", "Hanging a lantern from the branch."}},
       "Say add a rope bridge, raise the platform, or hang a lantern."},
      {D::cragline,
       "cragline",
       {"Lock belay", "Drop piton anchor", "Haul supply pack", "Test storm gust"},
       {{{"belay", "lock", "brake"},
         "lock_belay",
         "belayLock",
         "Belay locked! Rope tension stabilized on pitch anchor."},
        {{"piton", "anchor", "clip"},
         "place_piton",
         "pitonAnchor",
         "Driving titanium piton anchor into granite seam."},
        {{"haul", "pack", "pull"},
         "haul_pack",
         "haulPack",
         "Hauling fragile expedition gear pack up the cliff line."},
        {{"storm", "gust", "wind"},
         "trigger_gust",
         "alpineGust",
         "Incoming forty-knot alpine crosswind gust!"}},
       "Say lock belay, drop piton anchor, haul supply pack, or test storm gust."},
      {D::skyforge,
       "skyforge",
       {"Launch the glider", "Add a thermal", "Hold the course"},
       {{{"launch", "fly"}, "launch_glider", "launch", "Launching into the evening thermals."},
        {{"thermal", "lift"}, "add_thermal", "thermal", "Spinning up a thermal over the ridge."},
        {{}, "hold_course", "cruise", "Holding course and trimming for cruise."}},
       "Say launch the glider, add a thermal, or hold the course."},
  };
  return rows;
}

// The public view of the table: spans into the rows above, which live for the whole process.
struct DomainView {
  // VoiceIntent holds a span where IntentRow holds a vector, so the rows cannot be returned as
  // they are. This vector is the contiguous array of VoiceIntent that voiceIntents() needs to
  // return a span.
  std::vector<VoiceIntent> intents;
};

// Builds one view per table row, in the same order, so one index serves both structures. Calling
// table() inside the initialiser means the rows are complete before any span is taken, and that
// they are destroyed after the views at exit.
const std::vector<DomainView>& views() {
  static const std::vector<DomainView> built = [] {
    std::vector<DomainView> out;
    for (const auto& row : table()) {
      DomainView view;
      // Both loops must bind by reference. With a copy of the row or intent, the keyword span made
      // below would point into a temporary vector that is gone after the iteration.
      for (const auto& intent : row.intents) {
        // The keyword vector converts to a span here: the keywords are not copied, and the new
        // entry points into the table's row.
        view.intents.push_back({intent.keywords, intent.actionID, intent.slotValue, intent.spokenReply});
      }
      // Growth of `out` is harmless to the spans, because they point into the table and not into
      // the views being moved.
      out.push_back(std::move(view));
    }
    return out;
  }();
  return built;
}

// Indexes without a range check, so the caller must have compared the value with
// kVoiceAppDomainCount first, as voiceHint() and quickCommands() do.
const DomainRow& row(VoiceAppDomain domain) {
  return table()[static_cast<std::size_t>(domain)];
}

}  // namespace

// Derives the list from the table instead of repeating the enumerators, so the two cannot drift
// apart. The array is filled once and shared by all callers.
const std::array<VoiceAppDomain, kVoiceAppDomainCount>& allVoiceAppDomains() {
  static const std::array<VoiceAppDomain, kVoiceAppDomainCount> all = [] {
    std::array<VoiceAppDomain, kVoiceAppDomainCount> out{};
    // Runs to the declared count, not to the table's size, so the table must have at least
    // kVoiceAppDomainCount rows; with fewer, this would read past its end.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = table()[i].domain;
    return out;
  }();
  return all;
}

// The enum can carry a number that names no domain, for example after a cast from a stored
// integer. The conversion to an unsigned type turns a negative value into a very large one, so a
// single upper-bound test covers both ends: 18 gives "skyforge", while 19 and -1 give an empty
// view.
std::string_view rawValue(VoiceAppDomain domain) {
  const auto index = static_cast<std::size_t>(domain);
  return index < kVoiceAppDomainCount ? table()[index].raw : std::string_view{};
}

// A linear scan is enough for a table this small. "cragline" gives its enumerator, while
// "Cragline" or an empty string gives no value, since neither equals a row's raw value.
std::optional<VoiceAppDomain> voiceAppDomainFromRawValue(std::string_view raw) {
  for (const auto& r : table()) {
    if (r.raw == raw) return r.domain;
  }
  return std::nullopt;
}

// The span covers the static views, so it stays valid after the call and costs no copy. For a
// value out of range it is empty, which a loop over the intents handles as no rows at all.
std::span<const VoiceIntent> voiceIntents(VoiceAppDomain domain) {
  const auto index = static_cast<std::size_t>(domain);
  if (index >= kVoiceAppDomainCount) return {};
  return views()[index].intents;
}

// The range test has to come before row(), which would index past the table otherwise. The hint
// repeats the domain's quick commands as a sentence, so the two should be edited together.
std::string_view voiceHint(VoiceAppDomain domain) {
  const auto index = static_cast<std::size_t>(domain);
  return index < kVoiceAppDomainCount ? row(domain).hint : std::string_view{};
}

// Returns a view of the row's own vector, in display order as written in the table. The number
// differs between domains, cragline having four and the others three, so callers should use the
// span's size.
std::span<const std::string_view> quickCommands(VoiceAppDomain domain) {
  const auto index = static_cast<std::size_t>(domain);
  if (index >= kVoiceAppDomainCount) return {};
  return row(domain).quickCommands;
}

}  // namespace nimbrel
