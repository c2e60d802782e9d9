#include "core/liveops/live_ops_catalog_payload.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/util/endpoints.h"

namespace nimbrel::NimbrelLiveOpsCatalogData {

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

bool readString(const nlohmann::json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A whole number that fits a signed 64-bit integer, written with or without a fraction.
bool readInteger(const nlohmann::json& object, const char* key, std::int64_t& out) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return false;
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    if (!std::isfinite(v) || std::trunc(v) != v || v < -9.2e18 || v > 9.2e18) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
  return false;
}

std::optional<LiveOpsFeaturedDrop> readDrop(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  LiveOpsFeaturedDrop drop;
  if (!readString(item, "id", drop.id) || !readString(item, "title", drop.title) ||
      !readString(item, "subtitle", drop.subtitle) || !readString(item, "badge", drop.badge) ||
      !readString(item, "presetKey", drop.presetKey) || !readString(item, "priceLabel", drop.priceLabel)) {
    return std::nullopt;
  }
  return drop;
}

}  // namespace

std::optional<LiveOpsCatalogPayload> decodePayload(std::string_view body) {
  if (body.size() > kMaxPayloadBytes) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;

  LiveOpsCatalogPayload payload;
  if (!readInteger(doc, "schemaVersion", payload.schemaVersion)) return std::nullopt;
  if (!readString(doc, "seasonTitle", payload.seasonTitle)) return std::nullopt;
  const auto drops = doc.find("drops");
  if (drops == doc.end() || !drops->is_array()) return std::nullopt;
  payload.drops.reserve(drops->size());
  for (const auto& item : *drops) {
    auto drop = readDrop(item);
    if (!drop) return std::nullopt;
    payload.drops.push_back(std::move(*drop));
  }
  return payload;
}

std::optional<LiveOpsCatalogPayload> decodePayload(std::span<const std::uint8_t> body) {
  return decodePayload(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace nimbrel::NimbrelLiveOpsCatalogData
