// Strict reading of the portfolio's stored JSON records: every declared key must be present with
// the right type, other keys are ignored, and oversized or deeply nested text is refused before
// it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nimbrel::record_json {

// Records above this size are not read (the stores hold at most 4 MiB per key).
inline constexpr std::size_t kMaxRecordBytes = 4u << 20;

// The parsed top-level object, or no value for text that is too large, too deep, not JSON or
// not an object.
std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t maxDepth);

// Each returns no value if `key` is missing or holds another type. Integers accept whole numbers
// written with a fraction ("2.0") when they fit; numbers accept integers.
std::optional<std::int64_t> int64At(const nlohmann::json& object, const char* key);
std::optional<double> numberAt(const nlohmann::json& object, const char* key);
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key);
std::optional<std::set<std::string>> stringSetAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, std::string>> stringMapAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, std::int64_t>> int64MapAt(const nlohmann::json& object, const char* key);
std::optional<std::map<std::string, double>> numberMapAt(const nlohmann::json& object, const char* key);

}  // namespace nimbrel::record_json
