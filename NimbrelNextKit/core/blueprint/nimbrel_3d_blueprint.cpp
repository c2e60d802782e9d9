/*
 * Converts blueprints to and from JSON, with two routes in each direction that must agree. Writing
 * either builds a general JSON value or appends the sorted text directly. Reading tries the
 * one-pass reader first and goes through a general JSON value only when a key is repeated. A new
 * or changed field therefore has to be handled in both writers, in blueprintFromJsonValue and in
 * the direct reader.
 */
#include "core/blueprint/nimbrel_3d_blueprint.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/blueprint/blueprint_json_reader.h"
#include "core/util/canonical_json.h"
#include "core/util/json_number_narrowing.h"
#include "core/util/json_record.h"

namespace nimbrel {

namespace {

using json_record::floatAt;
using json_record::member;
using json_record::stringAt;
using nlohmann::json;

std::optional<BlueprintPlacedNode> readNode(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto kind = stringAt(v, "kind");
  auto x = floatAt(v, "x");
  auto y = floatAt(v, "y");
  auto z = floatAt(v, "z");
  auto yaw = floatAt(v, "yawDeg");
  auto scale = floatAt(v, "scale");
  if (!kind || !x || !y || !z || !yaw || !scale) return std::nullopt;
  // The initialiser is positional, so its order must follow the fields of BlueprintPlacedNode. The
  // floats share one type, and a swap would still compile.
  return BlueprintPlacedNode{std::move(*kind), *x, *y, *z, *yaw, *scale};
}

}  // namespace

std::optional<json> blueprintJsonValue(const Nimbrel3DBlueprint& b) {
  json nodes = json::array();
  for (const auto& n : b.nodes) {
    // JSON has no spelling for NaN or infinity, and nlohmann would write null for them, so one
    // such number gives up the whole value.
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
  // Only an estimate to avoid regrowing; the string still grows if it is too low. With 9 bytes of
  // title and preset, 3 parameters and flags together, and 3 nodes it reserves 160 + 9 + 72 + 240
  // = 481 bytes.
  out.reserve(160 + b.title.size() + b.presetID.size() + 24 * (b.parameters.size() + b.flags.size()) +
              80 * b.nodes.size());
  // The sorted order is fixed by the sequence of these appends: flags, kind, nodes, parameters,
  // presetID, schemaVersion, title. A new key must go in at its sorted place. Inside flags and
  // parameters, std::map already iterates in key order.
  out += "{\"flags\":{";
  bool first = true;
  for (const auto& [key, value] : b.flags) {
    if (!first) out.push_back(',');
    first = false;
    if (!appendJsonString(out, key)) return std::nullopt;
    out += value ? ":true" : ":false";
  }
  out += "},\"kind\":\"";
  // Written without escaping, which works because the raw names consist of plain letters only.
  out += rawValue(b.kind);
  out += "\",\"nodes\":[";
  first = true;
  for (const auto& n : b.nodes) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"kind\":";
    if (!appendJsonString(out, n.kind)) return std::nullopt;
    // Within a node the sorted order is kind, scale, x, y, yawDeg, z: "y" comes before "yawDeg"
    // because it is a prefix of it. This differs from the order of the struct's fields.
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

  const auto version = json_record::int64At(v, "schemaVersion");
  if (!version) return std::nullopt;
  auto kindText = stringAt(v, "kind");
  // Tested ahead of the other members because the next line dereferences it.
  if (!kindText) return std::nullopt;
  auto kind = blueprintSceneKindFromRawValue(*kindText);
  auto title = stringAt(v, "title");
  auto presetID = stringAt(v, "presetID");
  const json* parameters = member(v, "parameters");
  const json* flags = member(v, "flags");
  const json* nodes = member(v, "nodes");
  // The pointers are tested for null before their types, so an absent member is refused without
  // being dereferenced.
  if (!kind || !title || !presetID || !parameters || !parameters->is_object() || !flags ||
      !flags->is_object() || !nodes || !nodes->is_array()) {
    return std::nullopt;
  }

  Nimbrel3DBlueprint b{*version, *kind, std::move(*title), std::move(*presetID), {}, {}, {}};
  for (const auto& [key, value] : parameters->items()) {
    auto d = json_record::numberOf(value);
    // One entry of the wrong type refuses the whole blueprint; entries are never dropped one by
    // one.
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
  // The size is tested first, so the nesting scan never runs over more than 4 << 20 = 4194304
  // bytes. The depth limit of 64 also bounds the recursion in the direct reader's skipValue.
  return text.size() <= kMaxBlueprintJsonBytes && jsonNestingDepth(text) <= kMaxBlueprintJsonDepth;
}
}  // namespace

std::optional<Nimbrel3DBlueprint> readBlueprintJson(std::string_view text) {
  if (!withinLimits(text)) return std::nullopt;
  // The starting values are placeholders. `read` is reported only after all seven keys were found
  // with the right types, so the 0 and roomLayout never pass for real data.
  Nimbrel3DBlueprint direct{0, BlueprintSceneKind::roomLayout, {}, {}, {}, {}, {}};
  switch (detail::readBlueprintJsonDirect(text, direct)) {
    case detail::BlueprintReadOutcome::read:
      return direct;
    case detail::BlueprintReadOutcome::unreadable:
      return std::nullopt;
    case detail::BlueprintReadOutcome::repeatedKeys:
      break;  // the last occurrence decides: general path
  }
  // Starts again from the text, and the partly filled `direct` is dropped.
  return readBlueprintJsonGeneral(text);
}

std::optional<Nimbrel3DBlueprint> readBlueprintJsonGeneral(std::string_view text) {
  if (!withinLimits(text)) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value instead of throwing, and the next
  // line turns that into an empty result.
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return blueprintFromJsonValue(value);
}

}  // namespace nimbrel
