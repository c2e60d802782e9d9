// Recognition speed and reaction time of the keyword spotter on one core. The four cragline quick
// commands are spoken by espeak-ng (en-us+klatt2, 175 wpm), each followed by 1.5 s of quiet, and
// fed in 20 ms blocks as a microphone delivers them.
//   real_time_factor: processing time / audio time (target <= 0.2).
//   latency_ms: stream time of the report - end of the spoken phrase in the stream, plus the time
//   spent processing the block that produced the report (target <= 300 ms).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/voice/listening_phrases.h"
#include "platform/voice/keyword_spotter.h"
#include "platform/voice/wav_speech_reader.h"

namespace {

using namespace nimbrel;
namespace fs = std::filesystem;

struct Stream {
  std::vector<std::int16_t> samples;
  std::vector<double> phraseEnds;  // seconds
};

const Stream& stream() {
  static const Stream s = [] {
    Stream out;
    const fs::path dir = fs::temp_directory_path() / "nimbrel-voice-bench";
    fs::create_directories(dir);
    for (const char* text : {"Lock belay", "Drop piton anchor", "Haul supply pack", "Test storm gust"}) {
      const fs::path wav = dir / (std::string(text) + ".wav");
      std::system(("espeak-ng -v en-us+klatt2 -s 175 -w '" + wav.string() + "' '" + text + "'").c_str());
      std::string error;
      auto speech = readWavAsSpeech(wav.string(), &error);
      if (!speech) std::abort();
      // The phrase ends at its last sample above 1 % of full scale.
      std::size_t last = speech->size();
      while (last > 0 && std::abs((*speech)[last - 1]) < 328) --last;
      out.phraseEnds.push_back(static_cast<double>(out.samples.size() + last) / KeywordSpotter::kSampleRate);
      out.samples.insert(out.samples.end(), speech->begin(), speech->end());
      out.samples.insert(out.samples.end(), KeywordSpotter::kSampleRate * 3 / 2, 0);
    }
    return out;
  }();
  return s;
}

void BM_KeywordSpotting(benchmark::State& state) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  const Stream& s = stream();
  std::vector<double> latencies;
  double busy = 0.0, audio = 0.0;
  for (auto _ : state) {
    std::string error;
    auto spotter =
        KeywordSpotter::create({listeningPhrases(VoiceAppDomain::cragline), {}, {}, {}, {}}, &error);
    if (!spotter) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<SpottedPhrase> heard;
    for (std::size_t i = 0; i < s.samples.size(); i += KeywordSpotter::kSliceSamples) {
      const std::size_t n = std::min<std::size_t>(KeywordSpotter::kSliceSamples, s.samples.size() - i);
      const std::size_t before = heard.size();
      const auto t0 = std::chrono::steady_clock::now();
      spotter->process(std::span(s.samples.data() + i, n), heard);
      const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      busy += spent;
      for (std::size_t k = before; k < heard.size(); ++k) {
        double end = s.phraseEnds.front();
        for (double e : s.phraseEnds) {
          if (e <= heard[k].heardAtSec + 0.5) end = e;
        }
        latencies.push_back((heard[k].heardAtSec - end + spent) * 1000.0);
      }
    }
    audio += static_cast<double>(s.samples.size()) / KeywordSpotter::kSampleRate;
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["real_time_factor"] = busy / audio;
  state.counters["latency_ms"] = latencies.empty() ? -1.0 : latencies[latencies.size() / 2];
  state.counters["reports"] = static_cast<double>(latencies.size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeywordSpotting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
