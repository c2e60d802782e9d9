/*
 * Splits a command's words into options and positional words, and turns option text into numbers
 * and vectors. The ArgList constructor does all the splitting in one pass from left to right, and
 * the lookups then search the pairs it stored. A missing value stops that pass early, so callers
 * check ok() before relying on the rest. The parsers report bad text as an empty optional and
 * leave the wording of the message to the command.
 */
#include "cli_args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace nimbrel::cli {

ArgList::ArgList(const std::vector<std::string>& args, std::vector<std::string> switches) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" and words with a single dash, such as "-1", count as positional here.
    if (a.size() > 2 && a.rfind("--", 0) == 0) {
      if (std::find(switches.begin(), switches.end(), a) != switches.end()) {
        options_.emplace_back(a, "");
      } else if (i + 1 < args.size()) {
        // The next word becomes the value whatever it looks like, so "--frames -1" yields "-1" and
        // "--a --b" stores "--b" as the value of "--a". Unknown names are stored too; refusing
        // them is up to the command.
        options_.emplace_back(a, args[i + 1]);
        ++i;
      } else {
        error_ = "option " + a + " needs a value";
        return;
      }
    } else {
      positional_.push_back(a);
    }
  }
}

bool ArgList::has(const std::string& name) const {
  return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> ArgList::value(const std::string& name) const {
  std::optional<std::string> found;
  for (const auto& [key, val] : options_) {
    if (key == name) found = val;
  }
  return found;
}

std::vector<std::string> ArgList::values(const std::string& name) const {
  std::vector<std::string> found;
  for (const auto& [key, val] : options_) {
    if (key == name) found.push_back(val);
  }
  return found;
}

std::optional<long long> parseInteger(const std::string& text) {
  long long v = 0;
  const auto* end = text.data() + text.size();
  // from_chars ignores the locale and takes no leading space or plus sign. For "12x" it stops at
  // the x, so ptr differs from end and the text is refused; overflow sets ec.
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<unsigned long long> parseUnsigned(const std::string& text) {
  unsigned long long v = 0;
  const auto* end = text.data() + text.size();
  // For an unsigned type from_chars accepts no minus sign, so "-1" is refused rather than wrapped.
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> parseDouble(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtod accepts "nan" and "inf", which the simulation commands may legitimately want.
  char* end = nullptr;
  // strtod follows the C locale's decimal point and returns infinity for a magnitude such as
  // "1e999"; callers that need a finite value test for it.
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

std::optional<float> parseFloat(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

namespace {
std::optional<std::vector<float>> parseFloatList(const std::string& text, std::size_t count) {
  std::vector<float> out;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) {
    auto v = parseFloat(part);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  // getline yields no empty part after a final comma, so "1,2,3," would pass as three numbers
  // without the second test. An empty part in the middle, as in "1,,3", already fails in
  // parseFloat.
  if (out.size() != count || (!text.empty() && text.back() == ',')) return std::nullopt;
  return out;
}
}  // namespace

std::optional<Vec3f> parseVec3(const std::string& text) {
  auto v = parseFloatList(text, 3);
  if (!v) return std::nullopt;
  return Vec3f{(*v)[0], (*v)[1], (*v)[2]};
}

std::optional<Vec2f> parseVec2(const std::string& text) {
  auto v = parseFloatList(text, 2);
  if (!v) return std::nullopt;
  return Vec2f{(*v)[0], (*v)[1]};
}

}  // namespace nimbrel::cli
