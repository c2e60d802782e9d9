/*
 * Turns untyped JSON into typed values without throwing, reporting a mismatch as an empty
 * optional. parseObject() guards the entrance with its size and depth limits; the readers then
 * look up a key through member() and check the type before extracting. Scalar fields and map
 * entries go through the same converters, so a number is judged alike in both places.
 */
#include "core/portfolio/record_json.h"

#include <cmath>

#include "core/util/canonical_json.h"

namespace nimbrel::record_json {

namespace {

std::optional<std::int64_t> asInt64(const nlohmann::json& v) {
  // Unsigned values are tested first because is_number_integer() is true for them too. Read
  // directly as signed, 9223372036854775808 would come out negative; here it is refused.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    // 2.0 becomes 2, while 2.5 is refused. The range test has to precede the cast, since
    // converting an out-of-range double to an integer is undefined.
    const double d = v.get<double>();
    // 2^63 is the first double above the int64 range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> asNumber(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  // Integers beyond 2^53 may be rounded here: 9007199254740993 is read as 9007199254740992.
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The pointer refers into the object and is valid only while that object lives unchanged. On a
// value that is not an object, find() gives end(), so the result is null.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <typename Value, typename Convert>
std::optional<std::map<std::string, Value>> mapAt(const nlohmann::json& object, const char* key,
                                                  Convert convert) {
  const auto* v = member(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  std::map<std::string, Value> out;
  for (const auto& [k, item] : v->items()) {
    auto converted = convert(item);
    // One unsuitable entry rejects the whole map, so a caller never gets a partial one. An empty
    // object is still a success and gives an empty map.
    if (!converted) return std::nullopt;
    out.emplace(k, std::move(*converted));
  }
  return out;
}

}  // namespace

std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t maxDepth) {
  // The cheap size test comes first, so oversized text is not even scanned for depth.
  if (text.size() > kMaxRecordBytes || jsonNestingDepth(text) > maxDepth) return std::nullopt;
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which is not an object either,
  // so this test covers both failures.
  if (!value.is_object()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> int64At(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  return v ? asInt64(*v) : std::nullopt;
}

std::optional<double> numberAt(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  return v ? asNumber(*v) : std::nullopt;
}

std::optional<std::string> stringAt(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::set<std::string>> stringSetAt(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::set<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) return std::nullopt;
    // Duplicates collapse: ["a", "b", "a"] gives a set of two.
    out.insert(item.get<std::string>());
  }
  return out;
}

std::optional<std::map<std::string, std::string>> stringMapAt(const nlohmann::json& object, const char* key) {
  return mapAt<std::string>(object, key, [](const nlohmann::json& item) -> std::optional<std::string> {
    if (!item.is_string()) return std::nullopt;
    return item.get<std::string>();
  });
}

std::optional<std::map<std::string, std::int64_t>> int64MapAt(const nlohmann::json& object, const char* key) {
  return mapAt<std::int64_t>(object, key, asInt64);
}

std::optional<std::map<std::string, double>> numberMapAt(const nlohmann::json& object, const char* key) {
  return mapAt<double>(object, key, asNumber);
}

}  // namespace nimbrel::record_json
