// Speech for tests that listen: phrases spoken by espeak-ng into WAV files at test time, and
// plain 16-bit PCM WAV files written from samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::testing {

// `text` spoken by espeak-ng in `voice` at `wordsPerMinute`, as a WAV file in `folder`; a file
// made before for the same arguments is reused. Empty when espeak-ng fails.
std::filesystem::path spokenWav(const std::filesystem::path& folder, const std::string& text,
                                const std::string& voice = "en-us+klatt2", int wordsPerMinute = 175);

// Writes mono 16-bit PCM samples at `sampleRate` as a WAV file.
void writePcm16Wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
                   int sampleRate);

}  // namespace nimbrel::testing
