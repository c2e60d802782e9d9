// The small text decoders of the kit (base64 in both alphabets, ISO 8601 dates from the command
// line): any bytes give a clean answer, and base64 that decodes re-encodes to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/base64.h"
#include "core/util/iso8601.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto alphabet : {Base64Alphabet::standard, Base64Alphabet::urlSafe}) {
    if (auto bytes = base64Decode(text, alphabet)) {
      const bool padded = !text.empty() && text.back() == '=';
      const bool whole = text.size() % 4 == 0;
      if ((padded || whole) && base64Encode(*bytes, alphabet, true) != text) std::abort();
      if (!padded && !whole && base64Encode(*bytes, alphabet, false) != text) std::abort();
    }
  }
  (void)parseIso8601(text);
  return 0;
}
