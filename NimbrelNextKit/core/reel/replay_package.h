// Replay packages: the events of one run of the daily challenge as compact JSON, compressed as
// a raw LZFSE stream small enough to share (under 50,000 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

struct ReplayKeyframe {
  float tSec = 0;  // seconds from the start of the run
  std::string actionTag;
  float valueA = 0;
  float valueB = 0;

  bool operator==(const ReplayKeyframe&) const = default;
};

struct DeterministicReplayPackage {
  std::string appID;  // raw value of the recording app
  std::string dailySeedID;
  std::int64_t createdEpochSec = 0;
  std::vector<ReplayKeyframe> keyframes;

  bool operator==(const DeterministicReplayPackage&) const = default;
};

// A package is refused once its compressed form reaches this many bytes.
inline constexpr std::size_t kReplayPackageByteLimit = 50000;

// Largest JSON text a package may decompress to. Keyframes take about 80 bytes of JSON each and
// compress four- to sixfold, so a package under the byte limit holds a few hundred kilobytes of
// JSON; 16 MiB leaves ample room while bounding what a hostile stream can make us allocate. The
// encoder refuses packages beyond it, so everything it returns also decodes.
inline constexpr std::size_t kReplayJsonByteLimit = std::size_t{16} << 20;

// Most keyframes a package can hold. Whatever writes it, a keyframe takes at least 48 bytes of
// JSON ({"actionTag":"","tSec":0,"valueA":0,"valueB":0} and a comma), so no package within the
// JSON limit holds more; the reader refuses the next keyframe before building it.
inline constexpr std::size_t kReplayKeyframeLimit = kReplayJsonByteLimit / 48;

// The package as JSON text (keys "appID", "dailySeedID", "createdEpochSec", "keyframes";
// keyframes with "tSec", "actionTag", "valueA", "valueB"). Nothing for a NaN or infinite value
// or a text that is not valid UTF-8.
std::optional<std::string> replayPackageJson(const DeterministicReplayPackage& package);

// Reads that JSON back. Every key is required and must have its type; extra keys are ignored;
// numbers must fit their fields (float values within the 32-bit range, the creation time a
// whole 64-bit number). Text beyond kReplayJsonByteLimit is refused. The package is built as
// the text is read, so reading costs about the package's own size however the text is shaped.
std::optional<DeterministicReplayPackage> replayPackageFromJson(std::string_view json);

namespace NimbrelDailyChallengeSeed {

// The compressed package, or nothing when it would take 50,000 bytes or more or cannot be
// written.
std::optional<std::vector<std::uint8_t>> encodeReplayUnder50KB(const DeterministicReplayPackage& package);

// Nothing for anything that is not a complete LZFSE stream of a valid package.
std::optional<DeterministicReplayPackage> decodeReplay(std::span<const std::uint8_t> bytes);

}  // namespace NimbrelDailyChallengeSeed

}  // namespace nimbrel
