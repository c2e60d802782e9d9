// Tunes the keyword listener's thresholds on recordings: every phrase of a domain spoken by
// several synthetic voices at several speeds (positives), and unrelated sentences, silence and
// white noise (negatives). tune_keyword_thresholds.sh makes the recordings and runs this.
//
// A phrase's detections do not depend on the other phrases' thresholds, so every recording is
// spotted once per threshold of a grid with all phrases at that threshold; the listener's choice
// (the first phrase to clear its threshold) is then replayed for any table drawn from the grid.
// Silence and white noise must never trigger a phrase, with a safety margin of MARGIN grid steps;
// within that bound the thresholds are chosen phrase by phrase to hear the most commands right,
// where a command heard as another action or a phrase heard in unrelated speech costs three right
// ones. The table and what it hears are printed for keyword_thresholds.cpp.
//
// usage: bench_voice_keyword_tuning FOLDER [--domain cragline] [--margin STEPS] [--phone-loop P]
//                                   [--dither yes|no]
//   FOLDER holds PHRASE__VOICE__SPEED.wav (PHRASE with "_" for spaces) and
//   neg__N__VOICE__SPEED.wav files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/voice/listening_phrases.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/voice/keyword_spotter.h"
#include "platform/voice/wav_speech_reader.h"

namespace fs = std::filesystem;
using namespace nimbrel;

namespace {

// Thresholds tried, as log10: +10, 0, -10, ... -80. A phrase whose every grid value does harm is
// kept out of reach with kNeverLog10, a probability ratio of 10^10 in favour of the phrase.
constexpr double kGridTop = 10.0;
constexpr double kGridStep = 10.0;
constexpr int kGridSize = 10;
constexpr double kNeverLog10 = 10.0;
constexpr int kNever = -1;  // grid index standing for kNeverLog10
// A command heard as another action, or a phrase heard in unrelated speech, costs this many
// commands heard right.
constexpr int kErrorCost = 3;

double gridValue(int index) {
  return index == kNever ? kNeverLog10 : kGridTop - kGridStep * index;
}

struct Recording {
  std::string name;
  std::string spoken;          // the phrase spoken; empty for a negative
  std::string expectedAction;  // empty for a negative
  std::vector<std::int16_t> samples;
  std::vector<std::vector<SpottedPhrase>> byThreshold;  // candidates at each grid threshold
};

std::string actionOf(VoiceAppDomain domain, const std::string& phrase) {
  return NimbrelVoiceIntentParser::parse(phrase, domain).actionID;
}

// What the listener would report first: the earliest-ending candidate whose phrase clears its
// own threshold.
const SpottedPhrase* firstHeard(const Recording& r, const std::map<std::string, int>& table) {
  const SpottedPhrase* first = nullptr;
  for (int g = 0; g < kGridSize; ++g) {
    for (const auto& c : r.byThreshold[g]) {
      if (table.at(c.phrase) != g) continue;
      if (!first || c.endSec < first->endSec) first = &c;
    }
  }
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--domain DOMAIN] [--margin STEPS]\n", argv[0]);
    return 1;
  }
  VoiceAppDomain domain = VoiceAppDomain::cragline;
  int margin = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--domain")) {
      if (auto d = voiceAppDomainFromRawValue(argv[i + 1])) domain = *d;
    } else if (!std::strcmp(argv[i], "--margin")) {
      margin = std::atoi(argv[i + 1]);
    }
  }
  const auto phrases = listeningPhrases(domain);

  std::vector<Recording> recordings;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string error;
  for (const auto& path : files) {
    const std::string stem = path.stem().string();
    std::string phrase = stem.substr(0, stem.find("__"));
    std::replace(phrase.begin(), phrase.end(), '_', ' ');
    auto samples = readWavAsSpeech(path.string(), &error);
    if (!samples) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    const bool negative = phrase == "neg";
    recordings.push_back(
        {stem, negative ? "" : phrase, negative ? "" : actionOf(domain, phrase), std::move(*samples), {}});
  }
  // Half a minute each of digital silence, and of white noise at about a third of full scale.
  std::vector<std::int16_t> silence(30 * KeywordSpotter::kSampleRate, 0);
  std::mt19937 random(12345);
  std::normal_distribution<float> noise(0.0f, 10000.0f);
  std::vector<std::int16_t> white(silence.size());
  for (auto& v : white) v = static_cast<std::int16_t>(std::clamp(noise(random), -32768.0f, 32767.0f));
  recordings.push_back({"silence", "", "", silence, {}});
  recordings.push_back({"white-noise", "", "", white, {}});

  // Each recording is heard by a fresh recogniser, as the listener starts with one: its channel
  // normalisation has not adapted to earlier speech. Two threads share the work.
  std::vector<std::string> spotted;
  const auto work = [&](std::size_t first, std::size_t step) {
    for (std::size_t i = first; i < recordings.size(); i += step) {
      auto& r = recordings[i];
      r.byThreshold.resize(kGridSize);
      for (int g = 0; g < kGridSize; ++g) {
        std::string problem;
        auto spotter =
            KeywordSpotter::create({phrases, {}, gridValue(g), std::nullopt, std::nullopt}, &problem);
        if (!spotter) {
          std::fprintf(stderr, "%s\n", problem.c_str());
          std::exit(1);
        }
        std::vector<SpottedPhrase> ignored;
        spotter->process(r.samples, ignored);
        spotter->finish(ignored);
        r.byThreshold[g] = spotter->candidates();
        if (i == 0 && g == 0) spotted = spotter->spottedPhrases();
      }
    }
  };
  std::thread helper(work, 1, 2);
  work(0, 2);
  helper.join();

  // Silence and noise: the strictest grid value at which a phrase fires there, plus the margin,
  // bounds how low its threshold may go.
  std::map<std::string, int> lowest;  // largest grid index allowed
  for (const auto& phrase : spotted) lowest[phrase] = kGridSize - 1;
  for (const auto& r : recordings) {
    if (r.name != "silence" && r.name != "white-noise") continue;
    for (int g = 0; g < kGridSize; ++g) {
      for (const auto& c : r.byThreshold[g]) lowest[c.phrase] = std::min(lowest[c.phrase], g - 1 - margin);
    }
  }
  const auto score = [&](const std::map<std::string, int>& table) {
    int total = 0;
    for (const auto& r : recordings) {
      const SpottedPhrase* heard = firstHeard(r, table);
      if (!heard) continue;
      if (r.expectedAction.empty() || actionOf(domain, heard->phrase) != r.expectedAction) {
        total -= kErrorCost;
      } else {
        ++total;
      }
    }
    return total;
  };
  // Coordinate descent from a table that hears nothing; ties go to the stricter threshold.
  std::map<std::string, int> table;
  for (const auto& phrase : spotted) table[phrase] = kNever;
  for (int pass = 0; pass < 4; ++pass) {
    for (const auto& phrase : spotted) {
      int best = score(table);
      for (int g = 0; g <= lowest[phrase]; ++g) {
        auto trial = table;
        trial[phrase] = g;
        const int value = score(trial);
        if (value > best) {
          best = value;
          table = trial;
        }
      }
    }
  }

  int positives = 0, right = 0, wrong = 0, falseAlarms = 0;
  std::map<std::string, std::pair<int, int>> perPhrase;  // heard right, spoken
  for (const auto& r : recordings) {
    const SpottedPhrase* heard = firstHeard(r, table);
    if (r.expectedAction.empty()) {
      if (heard) {
        ++falseAlarms;
        std::printf("# false alarm in %s: %s\n", r.name.c_str(), heard->phrase.c_str());
      }
      continue;
    }
    ++positives;
    auto& tally = perPhrase[r.spoken];
    ++tally.second;
    if (heard && actionOf(domain, heard->phrase) == r.expectedAction) {
      ++right;
      ++tally.first;
    } else {
      if (heard) ++wrong;
      std::printf("# missed %s%s%s\n", r.name.c_str(), heard ? " as " : "",
                  heard ? heard->phrase.c_str() : "");
    }
  }
  std::printf(
      "# %zu recordings; spoken commands heard right %d of %d, as another action %d; false alarms %d\n",
      recordings.size(), right, positives, wrong, falseAlarms);
  for (const auto& [phrase, tally] : perPhrase) {
    std::printf("#   %-20s heard %2d of %2d\n", phrase.c_str(), tally.first, tally.second);
  }
  for (const auto& phrase : spotted) {
    std::printf("    {\"%s\", %.1f},\n", phrase.c_str(), gridValue(table[phrase]));
  }
  return 0;
}
