#include "core/blueprint/nimbrel_3d_blueprint.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/blueprint/blueprint_json_reader.h"
#include "core/util/canonical_json.h"
#include "core/util/json_number_narrowing.h"

namespace nimbrel {

namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> readString(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A number too large for a double parses as infinity; JSON has no such value, so it is refused.
std::optional<double> readDouble(const json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A 32-bit float field accepts any JSON number that rounds to a finite float (so the written form
// of ±FLT_MAX reads back); a larger magnitude would turn into infinity, so it makes the record
// unreadable instead.
std::optional<float> readFloat(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  auto d = readDouble(*v);
  if (!d) return std::nullopt;
  return floatFromJsonNumber(*d);
}

// An integer field accepts a whole number written with a fraction ("1.0") as well.
std::optional<std::int64_t> readWholeNumber(const json& v) {
  // nlohmann stores integers above INT64_MAX as unsigned; those do not fit the field.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return wholeNumberFromJsonNumber(v.get<double>());
  return std::nullopt;
}

std::optional<BlueprintPlacedNode> readNode(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto kind = readString(v, "kind");
  auto x = readFloat(v, "x");
  auto y = readFloat(v, "y");
  auto z = readFloat(v, "z");
  auto yaw = readFloat(v, "yawDeg");
  auto scale = readFloat(v, "scale");
  if (!kind || !x || !y || !z || !yaw || !scale) return std::nullopt;
  return BlueprintPlacedNode{std::move(*kind), *x, *y, *z, *yaw, *scale};
}

}  // namespace

std::optional<json> blueprintJsonValue(const Nimbrel3DBlueprint& b) {
  json nodes = json::array();
  for (const auto& n : b.nodes) {
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || !std::isfinite(n.yawDeg) ||
        !std::isfinite(n.scale)) {
      return std::nullopt;
    }
    nodes.push_back(json{{"kind", n.kind},
                         {"x", jsonNumberFromFloat(n.x)},
                         {"y", jsonNumberFromFloat(n.y)},
                         {"z", jsonNumberFromFloat(n.z)},
                         {"yawDeg", jsonNumberFromFloat(n.yawDeg)},
                         {"scale", jsonNumberFromFloat(n.scale)}});
  }
  json parameters = json::object();
  for (const auto& [key, value] : b.parameters) {
    if (!std::isfinite(value)) return std::nullopt;
    parameters[key] = value;
  }
  json flags = json::object();
  for (const auto& [key, value] : b.flags) flags[key] = value;
  return json{{"schemaVersion", b.schemaVersion},
              {"kind", std::string(rawValue(b.kind))},
              {"title", b.title},
              {"presetID", b.presetID},
              {"parameters", std::move(parameters)},
              {"flags", std::move(flags)},
              {"nodes", std::move(nodes)}};
}

// Writes the canonical text directly, key by key in sorted order; the result is byte for byte
// writeCanonicalJson(blueprintJsonValue(b)), without building the intermediate value.
std::optional<std::string> writeBlueprintJson(const Nimbrel3DBlueprint& b) {
  std::string out;
  out.reserve(160 + b.title.size() + b.presetID.size() + 24 * (b.parameters.size() + b.flags.size()) +
              80 * b.nodes.size());
  out += "{\"flags\":{";
  bool first = true;
  for (const auto& [key, value] : b.flags) {
    if (!first) out.push_back(',');
    first = false;
    if (!appendJsonString(out, key)) return std::nullopt;
    out += value ? ":true" : ":false";
  }
  out += "},\"kind\":\"";
  out += rawValue(b.kind);
  out += "\",\"nodes\":[";
  first = true;
  for (const auto& n : b.nodes) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"kind\":";
    if (!appendJsonString(out, n.kind)) return std::nullopt;
    out += ",\"scale\":";
    if (!appendJsonFloat(out, n.scale)) return std::nullopt;
    out += ",\"x\":";
    if (!appendJsonFloat(out, n.x)) return std::nullopt;
    out += ",\"y\":";
    if (!appendJsonFloat(out, n.y)) return std::nullopt;
    out += ",\"yawDeg\":";
    if (!appendJsonFloat(out, n.yawDeg)) return std::nullopt;
    out += ",\"z\":";
    if (!appendJsonFloat(out, n.z)) return std::nullopt;
    out.push_back('}');
  }
  out += "],\"parameters\":{";
  first = true;
  for (const auto& [key, value] : b.parameters) {
    if (!first) out.push_back(',');
    first = false;
    if (!appendJsonString(out, key)) return std::nullopt;
    out.push_back(':');
    if (!appendJsonNumber(out, value)) return std::nullopt;
  }
  out += "},\"presetID\":";
  if (!appendJsonString(out, b.presetID)) return std::nullopt;
  out += ",\"schemaVersion\":";
  appendJsonInteger(out, b.schemaVersion);
  out += ",\"title\":";
  if (!appendJsonString(out, b.title)) return std::nullopt;
  out.push_back('}');
  return out;
}

std::optional<Nimbrel3DBlueprint> blueprintFromJsonValue(const json& v) {
  if (!v.is_object()) return std::nullopt;

  const json* versionValue = member(v, "schemaVersion");
  const auto version = versionValue ? readWholeNumber(*versionValue) : std::nullopt;
  if (!version) return std::nullopt;
  auto kindText = readString(v, "kind");
  if (!kindText) return std::nullopt;
  auto kind = blueprintSceneKindFromRawValue(*kindText);
  auto title = readString(v, "title");
  auto presetID = readString(v, "presetID");
  const json* parameters = member(v, "parameters");
  const json* flags = member(v, "flags");
  const json* nodes = member(v, "nodes");
  if (!kind || !title || !presetID || !parameters || !parameters->is_object() || !flags ||
      !flags->is_object() || !nodes || !nodes->is_array()) {
    return std::nullopt;
  }

  Nimbrel3DBlueprint b{*version, *kind, std::move(*title), std::move(*presetID), {}, {}, {}};
  for (const auto& [key, value] : parameters->items()) {
    auto d = readDouble(value);
    if (!d) return std::nullopt;
    b.parameters.emplace(key, *d);
  }
  for (const auto& [key, value] : flags->items()) {
    if (!value.is_boolean()) return std::nullopt;
    b.flags.emplace(key, value.get<bool>());
  }
  b.nodes.reserve(nodes->size());
  for (const auto& n : *nodes) {
    auto node = readNode(n);
    if (!node) return std::nullopt;
    b.nodes.push_back(std::move(*node));
  }
  return b;
}

namespace {
bool withinLimits(std::string_view text) {
  return text.size() <= kMaxBlueprintJsonBytes && jsonNestingDepth(text) <= kMaxBlueprintJsonDepth;
}
}  // namespace

std::optional<Nimbrel3DBlueprint> readBlueprintJson(std::string_view text) {
  if (!withinLimits(text)) return std::nullopt;
  Nimbrel3DBlueprint direct{0, BlueprintSceneKind::roomLayout, {}, {}, {}, {}, {}};
  switch (detail::readBlueprintJsonDirect(text, direct)) {
    case detail::BlueprintReadOutcome::read:
      return direct;
    case detail::BlueprintReadOutcome::unreadable:
      return std::nullopt;
    case detail::BlueprintReadOutcome::repeatedKeys:
      break;  // the last occurrence decides: general path
  }
  return readBlueprintJsonGeneral(text);
}

std::optional<Nimbrel3DBlueprint> readBlueprintJsonGeneral(std::string_view text) {
  if (!withinLimits(text)) return std::nullopt;
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return blueprintFromJsonValue(value);
}

}  // namespace nimbrel
