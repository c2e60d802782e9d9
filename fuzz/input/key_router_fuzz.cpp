// Arbitrary key text through the shortcut router. The first byte picks the press's flags and
// time step; the rest is split on 0x1F into key strings, malformed UTF-8 included.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/input/nimbrel_mac_input_router.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  nimbrel::NimbrelMacInputRouter router;
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  double now = 0.0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\x1F', start), text.size());
    const std::string_view key = text.substr(start, end - start);
    now += static_cast<double>(control & 0x0F) * 0.02;
    const auto action = router.handleKeyDown(key, (control & 0x10) != 0, now);
    // A shortcut only ever comes from a single-character key.
    if (action && key.size() > 4) std::abort();
    if (control & 0x20) router.handleKeyUp(key);
    start = end + 1;
  }
  router.flushOnFocusLoss();
  if (!router.activeKeys().empty()) std::abort();
  return 0;
}
