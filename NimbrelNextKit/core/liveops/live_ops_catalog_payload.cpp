/*
 * Supplies the built-in drops and decodes a served catalog into the same drop type. Decoding runs
 * from the document's top-level keys to its drops, and a missing or mistyped value ends it with no
 * payload, so callers get a whole catalog or none.
 */
#include "core/liveops/live_ops_catalog_payload.h"

#include <nlohmann/json.hpp>

#include "core/util/endpoints.h"
#include "core/util/json_record.h"

namespace nimbrel::NimbrelLiveOpsCatalogData {

// Built on the first call and shared by reference from then on; each row follows the field order
// of the drop type.
const std::vector<LiveOpsFeaturedDrop>& builtInDrops() {
  static const std::vector<LiveOpsFeaturedDrop> drops = {
      {"drop_nordic_oak", "Nordic Fluted Oak & Warm Brass",
       "Studio finish pack for Hearthloom 3D, Atelier Nook 3D & Tidewatch Marina 3D", "SEASON DROP",
       "nordic_oak", "Included in Studio Pass"},
      {"drop_dolby_midnight", "Midnight Atmos Acoustics", "Acoustic walnut slat & laser calibration suite",
       "NEW", "midnight_atmos", "Included in Studio Pass"},
      {"drop_festival_cyan", "Electric Horizon Lighting Cue",
       "Synchronized concert beam & volumetric haze rig", "TRENDING", "electric_horizon",
       "Free Seasonal Drop"},
  };
  return drops;
}

std::string defaultEndpoint() {
  return hubBaseUrl() + "/api/liveops-catalog.json";
}

namespace {

// Drops nest two levels below the document; anything deeper is not a catalog.
constexpr std::size_t kMaxPayloadDepth = 8;

std::optional<LiveOpsFeaturedDrop> readDrop(const nlohmann::json& item) {
  using namespace json_record;
  // An array element such as a bare number or string has no keys to look up, so it is rejected
  // first.
  if (!item.is_object()) return std::nullopt;
  auto id = stringAt(item, "id");
  auto title = stringAt(item, "title");
  auto subtitle = stringAt(item, "subtitle");
  auto badge = stringAt(item, "badge");
  auto presetKey = stringAt(item, "presetKey");
  auto priceLabel = stringAt(item, "priceLabel");
  // All six must be present before any is dereferenced and moved out below.
  if (!id || !title || !subtitle || !badge || !presetKey || !priceLabel) return std::nullopt;
  return LiveOpsFeaturedDrop{std::move(*id),    std::move(*title),     std::move(*subtitle),
                             std::move(*badge), std::move(*presetKey), std::move(*priceLabel)};
}

}  // namespace

std::optional<LiveOpsCatalogPayload> decodePayload(std::string_view body) {
  const auto doc = json_record::parseObject(body, kMaxPayloadBytes, kMaxPayloadDepth);
  if (!doc) return std::nullopt;

  LiveOpsCatalogPayload payload;
  auto schemaVersion = json_record::int64At(*doc, "schemaVersion");
  auto seasonTitle = json_record::stringAt(*doc, "seasonTitle");
  const auto drops = doc->find("drops");
  // The end check has to come before is_array, because an end iterator must not be dereferenced.
  if (!schemaVersion || !seasonTitle || drops == doc->end() || !drops->is_array()) return std::nullopt;
  payload.schemaVersion = *schemaVersion;
  payload.seasonTitle = std::move(*seasonTitle);
  payload.drops.reserve(drops->size());
  // One bad drop rejects the whole document, while an empty array passes and gives a payload with
  // no drops.
  for (const auto& item : *drops) {
    auto drop = readDrop(item);
    if (!drop) return std::nullopt;
    payload.drops.push_back(std::move(*drop));
  }
  return payload;
}

// Views the same bytes as text without copying them.
std::optional<LiveOpsCatalogPayload> decodePayload(std::span<const std::uint8_t> body) {
  return decodePayload(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace nimbrel::NimbrelLiveOpsCatalogData
