/*
 * Cuts each read at its line feeds and passes the piece straight on, joins it to bytes kept from
 * earlier reads, or counts it as discarded.
 */
#include "core/sync/line_frame_buffer.h"

#include <algorithm>

namespace nimbrel {

bool LineFrameBuffer::append(std::span<const std::uint8_t> bytes, const LineHandler& onLine) {
  while (!bytes.empty() && !exhausted()) {
    const auto feed = std::find(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
    const auto piece = bytes.first(static_cast<std::size_t>(feed - bytes.begin()));
    const bool complete = feed != bytes.end();
    if (discarding_) {
      discarded_ += piece.size();
    } else if (pending_.size() + piece.size() > kMaxLineBytes) {
      // Bytes already held count too: 8000 held and 300 more add 8300.
      discarded_ += pending_.size() + piece.size();
      pending_.clear();
      pending_.shrink_to_fit();
      discarding_ = true;
    } else if (complete && pending_.empty()) {
      onLine(piece);  // the usual case: a whole line inside one read, handed over without a copy
    } else {
      pending_.insert(pending_.end(), piece.begin(), piece.end());
      if (complete) {
        // The handler sees pending_ itself, cleared right after, so it must copy what it keeps.
        onLine(pending_);
        pending_.clear();
      }
    }
    if (complete) discarding_ = false;
    bytes = bytes.subspan(piece.size() + (complete ? 1 : 0));
  }
  return !exhausted();
}

}  // namespace nimbrel
