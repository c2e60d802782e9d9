/*
 * Turns members of a JSON object into typed optionals: member finds the value, a converter such as
 * int64Of checks its type and range, and the keyed readers join the two. Types are tested before
 * get is called, because nlohmann's get throws on a mismatch. Containers are all or nothing, so
 * one bad element discards the whole result. A missing key and a wrong type look the same to the
 * caller.
 */
#include "core/util/json_record.h"

#include <cmath>

#include "core/util/canonical_json.h"
#include "core/util/json_number_narrowing.h"

namespace nimbrel::json_record {

namespace {

// An empty object gives an empty map, not a missing one. Read with int64Of, {"a":1,"b":"x"}
// converts a, fails on b and returns nothing.
template <typename Value, typename Convert>
std::optional<std::map<std::string, Value>> mapAt(const nlohmann::json& object, const char* key,
                                                  Convert convert) {
  const auto* v = member(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  std::map<std::string, Value> out;
  for (const auto& [k, item] : v->items()) {
    auto converted = convert(item);
    if (!converted) return std::nullopt;
    out.emplace(k, std::move(*converted));
  }
  return out;
}

// The return type is taken from the converter; object inside decltype only supplies an argument
// type and is not evaluated.
template <auto Convert>
auto valueAt(const nlohmann::json& object, const char* key) -> decltype(Convert(object)) {
  const auto* v = member(object, key);
  if (!v) return std::nullopt;
  return Convert(*v);
}

std::optional<std::string> stringOf(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<bool> boolOf(const nlohmann::json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

}  // namespace

std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t maxBytes, std::size_t maxDepth) {
  if (text.size() > maxBytes || jsonNestingDepth(text) > maxDepth) return std::nullopt;
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which is not an object, so this
  // one test refuses it too.
  if (!value.is_object()) return std::nullopt;
  return value;
}

// The pointer refers into object, so it must not outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> int64Of(const nlohmann::json& v) {
  // Integers above INT64_MAX are held as unsigned; those do not fit.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // nlohmann also answers true here for unsigned values, so the unsigned branch has to come first,
  // or 9223372036854775808 would wrap to a negative number.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return wholeNumberFromJsonNumber(v.get<double>());
  return std::nullopt;
}

std::optional<double> numberOf(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// 1e39 is a finite double, so numberOf passes it, but it is beyond the float range and gives
// nothing here.
std::optional<float> floatOf(const nlohmann::json& v) {
  const auto d = numberOf(v);
  return d ? floatFromJsonNumber(*d) : std::nullopt;
}

std::optional<std::int64_t> int64At(const nlohmann::json& object, const char* key) {
  return valueAt<int64Of>(object, key);
}

std::optional<double> numberAt(const nlohmann::json& object, const char* key) {
  return valueAt<numberOf>(object, key);
}

std::optional<float> floatAt(const nlohmann::json& object, const char* key) {
  return valueAt<floatOf>(object, key);
}

std::optional<std::string> stringAt(const nlohmann::json& object, const char* key) {
  return valueAt<stringOf>(object, key);
}

// Duplicates merge: ["a","b","a"] gives two entries.
std::optional<std::set<std::string>> stringSetAt(const nlohmann::json& object, const char* key) {
  const auto* v = member(object, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::set<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) return std::nullopt;
    out.insert(item.get<std::string>());
  }
  return out;
}

std::optional<std::map<std::string, std::string>> stringMapAt(const nlohmann::json& object, const char* key) {
  return mapAt<std::string>(object, key, stringOf);
}

std::optional<std::map<std::string, std::int64_t>> int64MapAt(const nlohmann::json& object, const char* key) {
  return mapAt<std::int64_t>(object, key, int64Of);
}

std::optional<std::map<std::string, double>> numberMapAt(const nlohmann::json& object, const char* key) {
  return mapAt<double>(object, key, numberOf);
}

std::optional<std::map<std::string, bool>> boolMapAt(const nlohmann::json& object, const char* key) {
  return mapAt<bool>(object, key, boolOf);
}

}  // namespace nimbrel::json_record
