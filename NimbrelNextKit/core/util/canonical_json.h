// The kit's one JSON writer for stored and hashed records: object keys sorted ascending by
// byte value, no whitespace, numbers in their shortest round-trip form. The same value always
// gives the same bytes, which is what makes digests and share-code fingerprints stable.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Returns nothing when the value cannot be written: a NaN or infinite number, or a string that
// is not valid UTF-8. Strings are written as UTF-8 as they stand; only '"', '\\' and control
// characters below U+0020 are escaped ("/" is written plainly). Doubles holding a whole number
// are written without a fraction ("3840", not "3840.0").
std::optional<std::string> writeCanonicalJson(const nlohmann::json& value);

// The double that a 32-bit float field is stored as: the value of the float's shortest decimal
// form, so 0.1f is written "0.1" and reads back as exactly 0.1f.
double jsonNumberFromFloat(float value);

// The pieces of the writer, for records that write themselves without building a json value
// first. Each returns false (leaving `out` partly written) when the value cannot be written.
bool appendJsonString(std::string& out, std::string_view utf8);
bool appendJsonNumber(std::string& out, double value);
bool appendJsonFloat(std::string& out, float value);  // same text as jsonNumberFromFloat(value)
void appendJsonInteger(std::string& out, std::int64_t value);

// Largest depth of nested arrays/objects in JSON text, counted without parsing (strings are
// skipped). Lets readers refuse pathological input before building a value from it.
std::size_t jsonNestingDepth(std::string_view text);

}  // namespace nimbrel
