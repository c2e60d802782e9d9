#include "core/reel/replay_package.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/lzfse/lzfse.h"
#include "core/util/canonical_json.h"

namespace nimbrel {

namespace {

// A package nests three levels deep (object, keyframe list, keyframe); anything far deeper is
// refused before a parser builds it.
constexpr std::size_t kMaxNesting = 16;

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> readText(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<float> readFloat(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // The largest float's shortest decimal form reads back a little above it, so the limit is
  // where rounding to float would give infinity: halfway to the next power of two.
  constexpr double kRoundsToInfinity = 0x1.ffffffp+127;
  if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity) return std::nullopt;
  return static_cast<float>(d);
}

std::optional<std::int64_t> readInt64(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_float()) {
    // A whole number written with a fraction ("1797400002.0") still names a second.
    const double d = v->get<double>();
    if (std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<ReplayKeyframe> readKeyframe(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto t = readFloat(v, "tSec");
  auto tag = readText(v, "actionTag");
  auto a = readFloat(v, "valueA");
  auto b = readFloat(v, "valueB");
  if (!t || !tag || !a || !b) return std::nullopt;
  return ReplayKeyframe{*t, std::move(*tag), *a, *b};
}

}  // namespace

std::optional<std::string> replayPackageJson(const DeterministicReplayPackage& package) {
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& k : package.keyframes) {
    frames.push_back({{"tSec", jsonNumberFromFloat(k.tSec)},
                      {"actionTag", k.actionTag},
                      {"valueA", jsonNumberFromFloat(k.valueA)},
                      {"valueB", jsonNumberFromFloat(k.valueB)}});
  }
  const nlohmann::json object = {{"appID", package.appID},
                                 {"dailySeedID", package.dailySeedID},
                                 {"createdEpochSec", package.createdEpochSec},
                                 {"keyframes", std::move(frames)}};
  return writeCanonicalJson(object);
}

std::optional<DeterministicReplayPackage> replayPackageFromJson(std::string_view json) {
  if (jsonNestingDepth(json) > kMaxNesting) return std::nullopt;
  const auto root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;  // also covers text that failed to parse
  auto appID = readText(root, "appID");
  auto seed = readText(root, "dailySeedID");
  auto created = readInt64(root, "createdEpochSec");
  const auto* frames = member(root, "keyframes");
  if (!appID || !seed || !created || frames == nullptr || !frames->is_array()) return std::nullopt;
  DeterministicReplayPackage package{std::move(*appID), std::move(*seed), *created, {}};
  package.keyframes.reserve(frames->size());
  for (const auto& f : *frames) {
    auto k = readKeyframe(f);
    if (!k) return std::nullopt;
    package.keyframes.push_back(std::move(*k));
  }
  return package;
}

namespace NimbrelDailyChallengeSeed {

std::optional<std::vector<std::uint8_t>> encodeReplayUnder50KB(const DeterministicReplayPackage& package) {
  const auto json = replayPackageJson(package);
  if (!json || json->size() > kReplayJsonByteLimit) return std::nullopt;
  auto bytes = lzfseEncode({reinterpret_cast<const std::uint8_t*>(json->data()), json->size()});
  if (bytes.size() >= kReplayPackageByteLimit) return std::nullopt;
  return bytes;
}

std::optional<DeterministicReplayPackage> decodeReplay(std::span<const std::uint8_t> bytes) {
  const auto json = lzfseDecode(bytes, kReplayJsonByteLimit);
  if (!json) return std::nullopt;
  return replayPackageFromJson({reinterpret_cast<const char*>(json->data()), json->size()});
}

}  // namespace NimbrelDailyChallengeSeed

}  // namespace nimbrel
