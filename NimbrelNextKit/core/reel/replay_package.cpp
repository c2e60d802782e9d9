#include "core/reel/replay_package.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/lzfse/lzfse.h"
#include "core/util/canonical_json.h"
#include "core/util/json_number_narrowing.h"

namespace nimbrel {

namespace {

// A package nests three levels deep (object, keyframe list, keyframe); anything far deeper is
// refused.
constexpr std::size_t kMaxNesting = 16;

// Builds a package straight from the parser's events, so the only memory a package costs is the
// package itself: nothing is kept for members under other keys (they are skipped as they
// stream past), each keyframe is checked the moment it closes, and the keyframe count is
// bounded before a keyframe is started. A member given twice counts with its last value; a
// known member with a value of the wrong type ends the read at once.
class PackageReader {
 public:
  using json = nlohmann::json;

  bool null() { return otherValue(); }
  bool boolean(bool) { return otherValue(); }
  bool binary(json::binary_t&) { return otherValue(); }
  bool number_integer(json::number_integer_t v) { return number(static_cast<double>(v), v); }
  bool number_unsigned(json::number_unsigned_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return number(static_cast<double>(v),
                  v <= kMax ? std::optional<std::int64_t>(static_cast<std::int64_t>(v)) : std::nullopt);
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    return number(v, wholeNumberFromJsonNumber(v));
  }

  bool string(json::string_t& v) {
    if (skip_ > 0) return true;
    switch (key_) {
      case Key::AppID:
        if (level_ != Level::Root) return false;
        appID_ = std::move(v);
        return true;
      case Key::DailySeedID:
        if (level_ != Level::Root) return false;
        seedID_ = std::move(v);
        return true;
      case Key::ActionTag:
        if (level_ != Level::Frame) return false;
        tag_ = std::move(v);
        return true;
      default:
        return otherValue();
    }
  }

  bool start_object(std::size_t) {
    if (++depth_ > kMaxNesting) return false;
    if (skip_ > 0) return ++skip_, true;
    switch (level_) {
      case Level::Top:
        level_ = Level::Root;
        key_ = Key::Other;
        return true;
      case Level::Frames:
        if (package_.keyframes.size() >= kReplayKeyframeLimit) return false;
        level_ = Level::Frame;
        key_ = Key::Other;
        t_.reset(), a_.reset(), b_.reset(), tag_.reset();
        return true;
      default:
        return startOther();
    }
  }

  bool end_object() {
    --depth_;
    if (skip_ > 0) return --skip_, true;
    if (level_ == Level::Frame) {
      if (!t_ || !a_ || !b_ || !tag_) return false;
      package_.keyframes.push_back({*t_, std::move(*tag_), *a_, *b_});
      level_ = Level::Frames;
      return true;
    }
    level_ = Level::Done;  // the root object closed
    return true;
  }

  bool start_array(std::size_t) {
    if (++depth_ > kMaxNesting) return false;
    if (skip_ > 0) return ++skip_, true;
    if (level_ == Level::Root && key_ == Key::Keyframes) {
      package_.keyframes.clear();
      haveKeyframes_ = true;
      level_ = Level::Frames;
      return true;
    }
    return startOther();
  }

  bool end_array() {
    --depth_;
    if (skip_ > 0) return --skip_, true;
    level_ = Level::Root;  // only the keyframe list is ever entered
    key_ = Key::Other;
    return true;
  }

  bool key(json::string_t& k) {
    if (skip_ > 0) return true;
    if (level_ == Level::Root) {
      key_ = k == "appID"             ? Key::AppID
             : k == "dailySeedID"     ? Key::DailySeedID
             : k == "createdEpochSec" ? Key::CreatedEpochSec
             : k == "keyframes"       ? Key::Keyframes
                                      : Key::Other;
    } else {
      key_ = k == "tSec"        ? Key::TSec
             : k == "actionTag" ? Key::ActionTag
             : k == "valueA"    ? Key::ValueA
             : k == "valueB"    ? Key::ValueB
                                : Key::Other;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<DeterministicReplayPackage> take() {
    if (level_ != Level::Done || !appID_ || !seedID_ || !created_ || !haveKeyframes_) return std::nullopt;
    package_.appID = std::move(*appID_);
    package_.dailySeedID = std::move(*seedID_);
    package_.createdEpochSec = *created_;
    return std::move(package_);
  }

 private:
  enum class Level { Top, Root, Frames, Frame, Done };
  enum class Key { Other, AppID, DailySeedID, CreatedEpochSec, Keyframes, TSec, ActionTag, ValueA, ValueB };

  // A value that is not one of the package's: fine under a key the package does not use,
  // wrong anywhere else (the root or a keyframe that is not an object, or a known key).
  bool otherValue() const {
    if (skip_ > 0) return true;
    return (level_ == Level::Root || level_ == Level::Frame) && key_ == Key::Other;
  }

  bool startOther() {
    if (!otherValue()) return false;
    skip_ = 1;
    return true;
  }

  bool number(double value, std::optional<std::int64_t> whole) {
    if (skip_ > 0) return true;
    std::optional<float>* field = nullptr;
    switch (key_) {
      case Key::CreatedEpochSec:
        if (level_ != Level::Root || !whole) return false;
        created_ = *whole;
        return true;
      case Key::TSec:
        field = &t_;
        break;
      case Key::ValueA:
        field = &a_;
        break;
      case Key::ValueB:
        field = &b_;
        break;
      default:
        return otherValue();
    }
    if (level_ != Level::Frame) return false;
    *field = floatFromJsonNumber(value);
    return field->has_value();
  }

  Level level_ = Level::Top;
  Key key_ = Key::Other;
  std::size_t depth_ = 0;
  std::size_t skip_ = 0;  // nesting inside a value that is being skipped
  std::optional<std::string> appID_, seedID_;
  std::optional<std::int64_t> created_;
  bool haveKeyframes_ = false;
  std::optional<float> t_, a_, b_;
  std::optional<std::string> tag_;
  DeterministicReplayPackage package_;
};

}  // namespace

std::optional<std::string> replayPackageJson(const DeterministicReplayPackage& package) {
  // Members in ascending key order, numbers and strings as the canonical writer gives them: the
  // same bytes as writing the package as a json value, without building one.
  std::string out = "{\"appID\":";
  if (!appendJsonString(out, package.appID)) return std::nullopt;
  out += ",\"createdEpochSec\":";
  appendJsonInteger(out, package.createdEpochSec);
  out += ",\"dailySeedID\":";
  if (!appendJsonString(out, package.dailySeedID)) return std::nullopt;
  out += ",\"keyframes\":[";
  bool first = true;
  for (const auto& k : package.keyframes) {
    out += first ? "{\"actionTag\":" : ",{\"actionTag\":";
    first = false;
    if (!appendJsonString(out, k.actionTag)) return std::nullopt;
    out += ",\"tSec\":";
    if (!appendJsonFloat(out, k.tSec)) return std::nullopt;
    out += ",\"valueA\":";
    if (!appendJsonFloat(out, k.valueA)) return std::nullopt;
    out += ",\"valueB\":";
    if (!appendJsonFloat(out, k.valueB)) return std::nullopt;
    out += '}';
  }
  out += "]}";
  return out;
}

std::optional<DeterministicReplayPackage> replayPackageFromJson(std::string_view json) {
  if (json.size() > kReplayJsonByteLimit) return std::nullopt;
  PackageReader reader;
  if (!nlohmann::json::sax_parse(json.begin(), json.end(), &reader)) return std::nullopt;
  return reader.take();
}

namespace NimbrelDailyChallengeSeed {

std::optional<std::vector<std::uint8_t>> encodeReplayUnder50KB(const DeterministicReplayPackage& package) {
  const auto json = replayPackageJson(package);
  if (!json || json->size() > kReplayJsonByteLimit) return std::nullopt;
  auto bytes = lzfseEncode({reinterpret_cast<const std::uint8_t*>(json->data()), json->size()});
  if (bytes.size() >= kReplayPackageByteLimit) return std::nullopt;
  return bytes;
}

std::optional<DeterministicReplayPackage> decodeReplay(std::span<const std::uint8_t> bytes) {
  const auto json = lzfseDecode(bytes, kReplayJsonByteLimit);
  if (!json) return std::nullopt;
  return replayPackageFromJson({reinterpret_cast<const char*>(json->data()), json->size()});
}

}  // namespace NimbrelDailyChallengeSeed

}  // namespace nimbrel
