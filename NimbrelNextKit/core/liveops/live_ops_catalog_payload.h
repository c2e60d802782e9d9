// The season's featured drops: the built-in catalog every app starts with, and the JSON document
// the hub endpoint serves to replace it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

struct LiveOpsFeaturedDrop {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string badge;
  std::string presetKey;
  std::string priceLabel;

  friend bool operator==(const LiveOpsFeaturedDrop&, const LiveOpsFeaturedDrop&) = default;
};

struct LiveOpsCatalogPayload {
  std::int64_t schemaVersion = 0;
  std::string seasonTitle;
  std::vector<LiveOpsFeaturedDrop> drops;

  friend bool operator==(const LiveOpsCatalogPayload&, const LiveOpsCatalogPayload&) = default;
};

namespace NimbrelLiveOpsCatalogData {

// Bodies larger than this are never decoded: a season holds a handful of drops.
inline constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;

inline constexpr std::string_view kBuiltInSeasonTitle = "Winter Studio Collection";
const std::vector<LiveOpsFeaturedDrop>& builtInDrops();

// The hub's base URL followed by "/api/liveops-catalog.json".
std::string defaultEndpoint();

// Decodes a served document. Every key is required at both levels and must have its type
// (schemaVersion a whole number); other keys are ignored. Anything else yields nothing.
std::optional<LiveOpsCatalogPayload> decodePayload(std::span<const std::uint8_t> body);
std::optional<LiveOpsCatalogPayload> decodePayload(std::string_view body);

}  // namespace NimbrelLiveOpsCatalogData

}  // namespace nimbrel
