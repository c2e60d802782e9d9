// A live-sync connection's byte stream from any peer on the network, cut into reads of varying
// sizes: framing must hold bounded memory, hand out only lines without line feeds, and decoding
// must never crash; the same stream cut differently must give the same lines.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/sync/line_frame_buffer.h"
#include "core/sync/live_sync_frame.h"

namespace {

std::vector<std::string> framesOf(std::span<const std::uint8_t> stream, std::size_t step) {
  nimbrel::LineFrameBuffer buffer;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < stream.size() && !buffer.exhausted(); at += step) {
    const auto piece = stream.subspan(at, std::min(step, stream.size() - at));
    buffer.append(piece, [&](std::span<const std::uint8_t> line) {
      if (line.size() > nimbrel::LineFrameBuffer::kMaxLineBytes) std::abort();
      for (std::uint8_t b : line) {
        if (b == '\n') std::abort();
      }
      if (auto blueprint = nimbrel::decodeLiveSyncFrame(line)) {
        // Whatever decodes came from a sound code; its title at least is UTF-8.
        if (!nimbrel::isWellFormedUtf8(blueprint->title)) std::abort();
      }
      lines.emplace_back(line.begin(), line.end());
    });
    if (buffer.pendingBytes() > nimbrel::LineFrameBuffer::kMaxLineBytes) std::abort();
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the stream is cut into reads.
  const std::size_t step = 1 + data[0] % 97;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const auto cut = framesOf(stream, step);
  const auto whole = framesOf(stream, stream.size() + 1);
  if (cut != whole) std::abort();
  return 0;
}
