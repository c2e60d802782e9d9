/*
 * Builds the reel export errors, pairing each kind with its finished user-facing text, and checks
 * the numeric arguments of an export. The argument check returns its error instead of throwing it,
 * leaving that choice to the caller.
 */
#include "core/reel/nimbrel_viral_clip_error.h"

#include <limits>
#include <utility>

namespace nimbrel {

NimbrelViralClipError::NimbrelViralClipError(Kind kind, std::string description)
    : kind_(kind), description_(std::move(description)) {}

NimbrelViralClipError NimbrelViralClipError::finishFailed(const std::string& message) {
  // The fallback keeps the text from ending at the colon when the writer gives no message.
  return {Kind::finishFailed, "Video finalization failed: " + (message.empty() ? "Unknown error" : message)};
}

NimbrelViralClipError NimbrelViralClipError::writerCreationFailed() {
  return {Kind::writerCreationFailed, "Could not initialize hardware video writer."};
}

NimbrelViralClipError NimbrelViralClipError::pixelBufferPoolMissing() {
  return {Kind::pixelBufferPoolMissing, "Could not allocate hardware pixel buffer pool."};
}

NimbrelViralClipError NimbrelViralClipError::invalidArgument(const std::string& problem) {
  // The full stop is added here, so callers pass the problem without one.
  return {Kind::invalidArgument, "Invalid reel argument: " + problem + "."};
}

// Checks run in parameter order and stop at the first failure: width 0 with fps 0 reports only
// "width must be positive (got 0)". A frameCount of 0 passes.
std::optional<NimbrelViralClipError> reelArgumentError(std::int64_t width, std::int64_t height,
                                                       std::int64_t fps, std::int64_t frameCount) {
  const auto got = [](std::int64_t value) { return " (got " + std::to_string(value) + ")"; };
  if (width <= 0) return NimbrelViralClipError::invalidArgument("width must be positive" + got(width));
  if (height <= 0) return NimbrelViralClipError::invalidArgument("height must be positive" + got(height));
  if (fps < 1 || fps > std::numeric_limits<std::int32_t>::max()) {
    return NimbrelViralClipError::invalidArgument("fps must be from 1 to 2147483647" + got(fps));
  }
  if (frameCount < 0) {
    return NimbrelViralClipError::invalidArgument("frameCount must not be negative" + got(frameCount));
  }
  return std::nullopt;
}

}  // namespace nimbrel
