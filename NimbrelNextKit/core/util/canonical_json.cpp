#include "core/util/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace nimbrel {

namespace {

// Whole numbers in the exactly representable integer range are written as integers; beyond it
// the shortest form (which may use an exponent) is both shorter and still exact.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

// Validates UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF) and appends the string
// with JSON escapes. Returns false on malformed input.
bool appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(s.substr(i, len));
    i += len;
  }
  out.push_back('"');
  return true;
}

bool appendDouble(std::string& out, double v) {
  if (!std::isfinite(v)) return false;
  char buf[64];
  std::to_chars_result r{};
  if (v == std::trunc(v) && std::fabs(v) < kExactIntegerLimit) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    if (v == 0.0 && std::signbit(v)) {
      out += "-0";
      return true;
    }
  } else {
    r = std::to_chars(buf, buf + sizeof buf, v);
  }
  out.append(buf, r.ptr);
  return true;
}

bool append(std::string& out, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      out += "null";
      return true;
    case T::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case T::number_integer: {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
      out.append(buf, r.ptr);
      return true;
    }
    case T::number_unsigned: {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>());
      out.append(buf, r.ptr);
      return true;
    }
    case T::number_float:
      return appendDouble(out, v.get<double>());
    case T::string:
      return appendString(out, v.get_ref<const std::string&>());
    case T::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        if (!append(out, e)) return false;
      }
      out.push_back(']');
      return true;
    }
    case T::object: {
      // nlohmann::json keeps members in a std::map<std::string, ...>, so iteration is already in
      // ascending byte order of the keys.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, e] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (!appendString(out, key)) return false;
        out.push_back(':');
        if (!append(out, e)) return false;
      }
      out.push_back('}');
      return true;
    }
    default:
      return false;  // binary values and discarded parse results have no JSON text
  }
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view utf8) {
  return appendString(out, utf8);
}

bool appendJsonNumber(std::string& out, double value) {
  return appendDouble(out, value);
}

bool appendJsonFloat(std::string& out, float value) {
  if (!std::isfinite(value)) return false;
  // A float that holds a whole number is written as the whole number its shortest decimal
  // names (1.0648813e13f as 10648813000000), exactly as jsonNumberFromFloat stores it. Any other
  // float's shortest decimal is also the shortest decimal of that stored double, and to_chars
  // picks fixed or exponent form by the same rule, so it can be written directly.
  if (value == std::trunc(value)) return appendDouble(out, jsonNumberFromFloat(value));
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
  return true;
}

void appendJsonInteger(std::string& out, std::int64_t value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::optional<std::string> writeCanonicalJson(const nlohmann::json& value) {
  std::string out;
  if (!append(out, value)) return std::nullopt;
  return out;
}

double jsonNumberFromFloat(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  double d = 0.0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace nimbrel
