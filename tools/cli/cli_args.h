// Minimal option parsing shared by the command groups: "--name value" options (repeatable),
// bare "--flag" switches listed by the caller, and positional words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/util/vec.h"

namespace nimbrel::cli {

class ArgList {
 public:
  // `switches` names options that take no value (for example "--json").
  explicit ArgList(const std::vector<std::string>& args, std::vector<std::string> switches = {});

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& name) const;
  std::optional<std::string> value(const std::string& name) const;  // last occurrence
  std::vector<std::string> values(const std::string& name) const;   // every occurrence

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Strict number parsing: the whole text must be the number, and it must fit the type.
std::optional<long long> parseInteger(const std::string& text);
std::optional<unsigned long long> parseUnsigned(const std::string& text);
std::optional<float> parseFloat(const std::string& text);
std::optional<double> parseDouble(const std::string& text);
// "X,Y,Z" and "X,Z".
std::optional<Vec3f> parseVec3(const std::string& text);
std::optional<Vec2f> parseVec2(const std::string& text);

}  // namespace nimbrel::cli
