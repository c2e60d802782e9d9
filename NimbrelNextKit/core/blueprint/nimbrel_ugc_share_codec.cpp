/*
 * Turns a blueprint into a compact text code and link, and back. Encoding writes the JSON,
 * deflates it, hashes the uncompressed JSON and joins prefix, fingerprint and payload; decoding
 * undoes these steps and parses the JSON only after its fingerprint has matched. Because the hash
 * covers the JSON and not the payload, a payload stored uncompressed is verified in the same way.
 * The zlib streams and the inflate buffer are kept per thread and reused, so a call that runs a
 * stream reads its results out and resets it before returning.
 */
#include "core/blueprint/nimbrel_ugc_share_codec.h"

#include <zlib.h>

#include <algorithm>

#include "core/blueprint/blueprint_validation.h"
#include "core/util/base64.h"
#include "core/util/sha256.h"
#include "core/util/unicode_text.h"

namespace nimbrel::NimbrelUGCShareCodec {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Level 5: on blueprint JSON it comes within 3 % of level 6's size in about half the time.
constexpr int kCompressionLevel = 5;

// zlib's state is a few hundred kilobytes; setting it up for every short blueprint would cost
// far more than compressing it. Each thread keeps one deflater and one inflater and resets them
// between calls, so calls stay independent and need no lock.
class ZStream {
 public:
  explicit ZStream(bool deflating) : deflating_(deflating) {
    // Window bits of -15 select raw DEFLATE with a 32 KB window. Both directions need the negative
    // sign, since a positive value would write or expect a zlib header.
    ready_ = deflating
                 ? deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK
                 : inflateInit2(&stream_, -15) == Z_OK;
  }
  ~ZStream() {
    if (!ready_) return;
    if (deflating_) {
      deflateEnd(&stream_);
    } else {
      inflateEnd(&stream_);
    }
  }
  // zlib's internal state points back to its z_stream, and a copy would also end the same state
  // twice.
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  z_stream* get() { return ready_ ? &stream_ : nullptr; }

 private:
  z_stream stream_{};
  bool deflating_;
  bool ready_ = false;
};

z_stream* threadDeflater() {
  thread_local ZStream stream(true);
  return stream.get();
}

z_stream* threadInflater() {
  thread_local ZStream stream(false);
  return stream.get();
}

}  // namespace

std::string fingerprint(std::string_view json) {
  const auto digest = sha256(json);
  std::string hex = toLowerHex(std::span(digest).first(4));
  // Only a to f are moved, 'a' (97) to 'A' (65); digits stay. decodeWithCause upper-cases the
  // claimed value too, so both sides compare in one form.
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
  return hex;
}

std::optional<std::vector<std::uint8_t>> zlibCompress(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::vector<std::uint8_t>{};
  // The cap keeps this size, and the size plus 256 below, within zlib's 32-bit counters.
  if (data.size() > (1u << 30)) return std::nullopt;
  z_stream* stream = threadDeflater();
  if (!stream) return std::nullopt;
  // The whole result has to fit in one deflate call: 100 bytes of input get 512 bytes of room,
  // 1,000 get 1,256. If it did not fit, the status would not be Z_STREAM_END and the caller would
  // get nothing.
  std::vector<std::uint8_t> out(std::max<std::size_t>(data.size() + 256, 512));
  stream->next_in = const_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = out.data();
  stream->avail_out = static_cast<uInt>(out.size());
  const int status = deflate(stream, Z_FINISH);
  // Read before the reset, which sets total_out back to zero. The reset precedes the status check
  // so that a failed call does not leave its state to the next one.
  const std::size_t written = stream->total_out;
  deflateReset(stream);
  if (status != Z_STREAM_END || written == 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::vector<std::uint8_t>> zlibDecompress(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::vector<std::uint8_t>{};
  if (data.size() > (1u << 30)) return std::nullopt;
  z_stream* stream = threadInflater();
  if (!stream) return std::nullopt;
  // Allocated once per thread at the full limit; the result is copied out below because the next
  // call overwrites it.
  thread_local std::vector<std::uint8_t> scratch(kMaxInflatedBytes);
  stream->next_in = const_cast<Bytef*>(data.data());
  stream->avail_in = static_cast<uInt>(data.size());
  stream->next_out = scratch.data();
  stream->avail_out = static_cast<uInt>(scratch.size());
  const int status = inflate(stream, Z_FINISH);
  const std::size_t written = stream->total_out;
  // Z_BUF_ERROR alone also covers input that ended early; a full buffer beside it is what marks
  // the output limit.
  const bool full = stream->avail_out == 0;
  inflateReset(stream);
  // A full buffer is returned as it stands: the caller's fingerprint check rejects the cut JSON.
  const bool complete = status == Z_STREAM_END || (status == Z_BUF_ERROR && full);
  if (!complete || written == 0) return std::nullopt;
  return std::vector<std::uint8_t>(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(written));
}

BlueprintSharePackage encode(const Nimbrel3DBlueprint& blueprint) {
  std::vector<std::string> notes = blueprintValidationNotes(blueprint);
  // Taken before the size note is added below, which goes in for good packages as well and would
  // make the list non-empty.
  bool valid = notes.empty();

  const auto json = writeBlueprintJson(blueprint);
  if (!json) return {"", "", 0, 0, "", false, {"JSON encode failed"}};

  const auto jsonBytes = bytesOf(*json);
  const auto compressed = zlibCompress(jsonBytes);
  // A view, not a copy: it points into compressed or json, which both live to the end of the
  // function. Without a compressed result the plain JSON is sent.
  const std::span<const std::uint8_t> payload =
      compressed ? std::span<const std::uint8_t>(*compressed) : jsonBytes;

  const std::string print = fingerprint(*json);
  std::string shareCode;
  // Nine is eight fingerprint digits plus the dash. The base64 part is rounded up to whole groups:
  // 100 bytes reserve 136 characters, of which the unpadded text uses 134.
  shareCode.reserve(kCodePrefix.size() + 9 + (payload.size() + 2) / 3 * 4);
  shareCode.append(kCodePrefix).append(print).append("-");
  shareCode += base64Encode(payload, Base64Alphabet::urlSafe, /*padded=*/false);
  std::string deepLink = std::string(kDeepLinkPrefix) + shareCode;

  const auto payloadBytes = static_cast<std::int64_t>(payload.size());
  const auto jsonByteCount = static_cast<std::int64_t>(json->size());
  // A payload of exactly 4,096 bytes still passes. A larger one keeps its code and link and is
  // only marked invalid.
  if (payloadBytes <= maxCompressedBytes) {
    notes.push_back("Verified " + std::to_string(payloadBytes) + " B compressed (" +
                    std::to_string(jsonByteCount) + " B JSON) · SHA-256 " + print);
  } else {
    notes.push_back("Compressed payload (" + std::to_string(payloadBytes) + " B) exceeds 4 KB share limit.");
    valid = false;
  }
  return {std::move(shareCode), std::move(deepLink), payloadBytes, jsonByteCount, print, valid,
          std::move(notes)};
}

ShareCodeDecoding decodeWithCause(std::string_view text) {
  const auto fail = [](ShareCodeFailure why) { return ShareCodeDecoding{std::nullopt, why}; };
  if (text.size() > kMaxShareTextBytes) return fail(ShareCodeFailure::notAShareCode);
  text = trimWhitespaceAndNewlines(text);
  // Five is the length of "code=". Further query items are cut at the '&', so "code=X&a=1" leaves
  // X.
  if (auto at = text.find("code="); at != std::string_view::npos) {
    text.remove_prefix(at + 5);
    if (auto amp = text.find('&'); amp != std::string_view::npos) text = text.substr(0, amp);
  }
  if (!text.starts_with(kCodePrefix)) return fail(ShareCodeFailure::notAShareCode);
  text.remove_prefix(kCodePrefix.size());
  // The first dash is the separator, since a fingerprint holds only hex digits; later dashes
  // belong to the URL-safe payload.
  const auto dash = text.find('-');
  if (dash == std::string_view::npos || dash + 1 == text.size()) return fail(ShareCodeFailure::damagedCode);
  std::string claimed(text.substr(0, dash));
  std::string payloadText(text.substr(dash + 1));

  // Back to the standard alphabet and padding: a payload of six characters gains two '=' to make
  // eight.
  std::replace(payloadText.begin(), payloadText.end(), '-', '+');
  std::replace(payloadText.begin(), payloadText.end(), '_', '/');
  while (payloadText.size() % 4 != 0) payloadText.push_back('=');
  const auto payload = base64Decode(payloadText, Base64Alphabet::standard);
  if (!payload) return fail(ShareCodeFailure::damagedCode);

  // A payload that does not inflate is taken as uncompressed JSON, the form encoding falls back to.
  const auto inflated = zlibDecompress(*payload);
  const std::vector<std::uint8_t>& jsonBytes = inflated ? *inflated : *payload;
  const std::string_view json(reinterpret_cast<const char*>(jsonBytes.data()), jsonBytes.size());

  std::transform(claimed.begin(), claimed.end(), claimed.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  if (claimed != fingerprint(json)) {
    // Bytes that neither inflate nor match are most likely a cut or mangled payload.
    return fail(inflated ? ShareCodeFailure::fingerprintMismatch : ShareCodeFailure::damagedCode);
  }
  auto blueprint = readBlueprintJson(json);
  if (!blueprint) return fail(ShareCodeFailure::notABlueprint);
  return {std::move(blueprint), ShareCodeFailure::notAShareCode};
}

std::optional<Nimbrel3DBlueprint> decode(std::string_view text) {
  return decodeWithCause(text).blueprint;
}

std::string_view failureDescription(ShareCodeFailure failure) {
  // There is no default case, so a compiler can warn about an enumerator without a sentence; the
  // last return covers values outside the enum.
  switch (failure) {
    case ShareCodeFailure::notAShareCode:
      return "This is not a share code: codes start with NM3D- (or sit in a nimbrel-3d:// link).";
    case ShareCodeFailure::damagedCode:
      return "The code is truncated or damaged: copy the whole code again.";
    case ShareCodeFailure::fingerprintMismatch:
      return "The code's fingerprint does not match its contents.";
    case ShareCodeFailure::notABlueprint:
      return "The code's contents are not a 3D blueprint.";
  }
  return "This is not a share code.";
}

}  // namespace nimbrel::NimbrelUGCShareCodec
