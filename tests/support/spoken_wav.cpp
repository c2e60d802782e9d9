/*
 * Makes WAV files in two ways: by running espeak-ng on a phrase, with the file name serving as the
 * key of a cache, or by writing a header and raw samples directly. Speech is written under a
 * temporary name and renamed on success, so an interrupted run leaves nothing that a later call
 * would reuse.
 */
#include "spoken_wav.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

extern char** environ;

namespace nimbrel::testing {

namespace {

int runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::filesystem::path spokenWav(const std::filesystem::path& folder, const std::string& text,
                                const std::string& voice, int wordsPerMinute) {
  std::string name = text + "-" + voice + "-" + std::to_string(wordsPerMinute) + ".wav";
  for (auto& c : name) {
    // With the default voice and speed, "lights on" becomes lights_on-en-us_klatt2-175.wav. A '/'
    // left in would name a subfolder.
    if (c == ' ' || c == '+' || c == '/') c = '_';
  }
  const std::filesystem::path path = folder / name;
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(folder);
  const std::filesystem::path partial = folder / (name + ".part");
  if (runProgram({"espeak-ng", "-v", voice, "-s", std::to_string(wordsPerMinute), "-w", partial.string(),
                  text}) != 0) {
    return {};
  }
  std::filesystem::rename(partial, path);
  return path;
}

void writePcm16Wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
                   int sampleRate) {
  std::ofstream out(path, std::ios::binary);
  // Both helpers write the machine's own byte order, which matches WAV on little-endian hosts.
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  // The RIFF size counts what follows its own 8 bytes in the 44-byte header: 16000 samples make
  // 32000 data bytes and a value of 32036.
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<std::uint32_t>(sampleRate));
  u32(static_cast<std::uint32_t>(sampleRate * 2));
  u16(2);
  u16(16);
  out << "data";
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace nimbrel::testing
