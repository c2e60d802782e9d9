// Strict reading of JSON records: the stores' profile and ledger records, the live-ops catalog
// and the blueprint's general path. Every declared key must be present with the right type,
// other keys are ignored, and oversized or deeply nested text is refused before it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nimbrel::json_record {

// The parsed top-level object, or no value for text longer than `maxBytes`, nested deeper than
// `maxDepth`, not JSON or not an object.
std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t maxBytes, std::size_t maxDepth);

// The member `key` of `object`, or null when it has none.
const nlohmann::json* member(const nlohmann::json& object, const char* key);

// Conversions of one value. Integers accept whole numbers written with a fraction ("2.0") when
// they fit 64 bits; numbers accept integers and refuse a literal too large for a double (it
// parses as infinity, which JSON cannot hold); a 32-bit float accepts any number that rounds to
// a finite float.
std::optional<std::int64_t> int64Of(const nlohmann::json& v);
std::optional<double> numberOf(const nlohmann::json& v);
std::optional<float> floatOf(const nlohmann::json& v);

// Each returns no value if `key` is missing or holds another type.
std::optional<std::int64_t> int64At(const nlohmann::json& object, const char* key);
std::optional<double> numberAt(const nlohmann::json& object, const char* key);
std::optional<float> floatAt(const nlohmann::json& object, const char* key);
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key);
std::optional<std::set<std::string>> stringSetAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, std::string>> stringMapAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, std::int64_t>> int64MapAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, double>> numberMapAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, bool>> boolMapAt(const nlohmann::json& object, const char* key);

}  // namespace nimbrel::json_record
