// Reads a whole WAV file as the keyword spotter hears it: 16 kHz mono signed 16-bit samples,
// through the same GStreamer conversion as the listener. For benchmarks, tuning and tests that
// need the samples themselves; the listener streams instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel {

// The file's samples, or nothing with the reason in `error` (the header check's sentence for a
// file that is not 8- or 16-bit PCM WAV). Files longer than `maxSeconds` are refused.
std::optional<std::vector<std::int16_t>> readWavAsSpeech(const std::string& path, std::string* error,
                                                         double maxSeconds = 600.0);

}  // namespace nimbrel
