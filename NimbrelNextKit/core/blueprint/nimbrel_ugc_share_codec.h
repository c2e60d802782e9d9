// Share codes: a blueprint's JSON, raw-DEFLATE compressed and URL-safe base64 encoded, behind
// the prefix "NM3D-" and a SHA-256 fingerprint that decoding verifies. Stateless and
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel {

struct BlueprintSharePackage {
  std::string shareCode;    // "NM3D-" + sha256Prefix + "-" + payload; empty only when the JSON failed
  std::string deepLinkURL;  // "nimbrel-3d://blueprint?code=" + shareCode
  std::int64_t compressedBytes;
  std::int64_t rawJSONBytes;
  std::string sha256Prefix;  // first 4 digest bytes of the JSON as 8 upper-case hex digits
  bool isValid;
  std::vector<std::string> validationNotes;

  friend bool operator==(const BlueprintSharePackage&, const BlueprintSharePackage&) = default;
};

// Why a text did not decode to a blueprint.
enum class ShareCodeFailure : std::uint8_t {
  notAShareCode,        // no "NM3D-" where the code should start, or longer than any share code
  damagedCode,          // truncated or damaged: no separator, bad base64, or a payload that
                        // neither inflates nor is the plain JSON its fingerprint names
  fingerprintMismatch,  // the payload inflates, but not to the JSON the fingerprint names
  notABlueprint,        // the fingerprint matches, but the JSON is not a blueprint
};

// A decoded blueprint, or the reason there is none.
struct ShareCodeDecoding {
  std::optional<Nimbrel3DBlueprint> blueprint;
  ShareCodeFailure failure = ShareCodeFailure::notAShareCode;  // meaningful only without a blueprint

  friend bool operator==(const ShareCodeDecoding&, const ShareCodeDecoding&) = default;
};

namespace NimbrelUGCShareCodec {

// Largest payload, in bytes, that passes the share limit.
inline constexpr std::int64_t maxCompressedBytes = 4096;
// Decompression never produces more than this; a longer JSON cannot be restored.
inline constexpr std::size_t kMaxInflatedBytes = 65536;

inline constexpr std::string_view kCodePrefix = "NM3D-";
inline constexpr std::string_view kDeepLinkPrefix = "nimbrel-3d://blueprint?code=";

// Never fails: rule breaks and an oversized payload show up in isValid and validationNotes; a
// blueprint whose JSON cannot be written gives the empty package noting "JSON encode failed".
BlueprintSharePackage encode(const Nimbrel3DBlueprint& blueprint);

// Longest text decoding looks at: well above any code whose blueprint can be restored (its
// payload inflates to at most kMaxInflatedBytes). A longer text is refused before any other work.
inline constexpr std::size_t kMaxShareTextBytes = 128 * 1024;

// Accepts a bare share code or any text containing "code=" followed by one (a deep link).
// Nothing when the text is not a sound share code.
std::optional<Nimbrel3DBlueprint> decode(std::string_view text);
// The same decoding, telling why a text gives no blueprint.
ShareCodeDecoding decodeWithCause(std::string_view text);
// One sentence naming the failure, for people: shown under the import error and printed by the
// command line.
std::string_view failureDescription(ShareCodeFailure failure);

// One-shot raw DEFLATE (no zlib header or trailer). Empty input gives empty output.
std::optional<std::vector<std::uint8_t>> zlibCompress(std::span<const std::uint8_t> data);
// At most kMaxInflatedBytes come out; a stream that is corrupt or ends early gives nothing.
std::optional<std::vector<std::uint8_t>> zlibDecompress(std::span<const std::uint8_t> data);

// The fingerprint of JSON bytes: first 8 hex digits of SHA-256, upper case.
std::string fingerprint(std::string_view json);

}  // namespace NimbrelUGCShareCodec

}  // namespace nimbrel
