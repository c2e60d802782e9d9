/*
 * Turns phrases into a small dictionary and a keyword list for PocketSphinx, then feeds it sound
 * and converts its detections to stream times. create writes both files, loads the decoder and
 * opens the first utterance through reset. After each slice process asks for a hypothesis; collect
 * filters what segments finds and restarts the utterance, so one stream is cut into many
 * utterances. frameBase_ and utteranceStartSec_ tie the decoder's running frame numbers to stream
 * time and must move together at each restart. Tuning mode never restarts, so candidates can see
 * the whole stream.
 */
#include "platform/voice/keyword_spotter.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "core/voice/keyword_thresholds.h"

#ifndef NIMBREL_POCKETSPHINX_MODEL_DIR
#define NIMBREL_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model/en-us"
#endif

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAcousticModel = "en-us";
constexpr const char* kDictionary = "cmudict-en-us.dict";
// Silence fed after the end of a stream: more than the decoder's 100 ms wait for a better
// detection, plus the few frames its features look ahead.
constexpr int kFlushSamples = KeywordSpotter::kSampleRate * 3 / 10;
// At most this many pronunciation variants of one phrase are searched.
constexpr std::size_t kMaxVariants = 4;

// Pronunciations the dictionary lacks for words of the voice domains' phrases, and a second
// reading of "piton" that many speakers use.
const std::multimap<std::string, std::string>& extraPronunciations() {
  static const std::multimap<std::string, std::string> extra = {
      {"belay", "B IH L EY"},         {"belay", "B IY L EY"},          {"piton", "P IH T AH N"},
      {"caseback", "K EY S B AE K"},  {"foghorn", "F AO G HH AO R N"}, {"mainspring", "M EY N S P R IH NG"},
      {"toolpath", "T UW L P AE TH"}, {"petg", "P IY IY T IY JH IY"},
  };
  return extra;
}

std::vector<std::string> splitWords(const std::string& phrase) {
  std::vector<std::string> words;
  std::istringstream in(phrase);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int countPhones(const std::string& pronunciation) {
  return static_cast<int>(splitWords(pronunciation).size());
}

// Every pronunciation of each wanted word: the dictionary's in its order, then the extra ones.
std::map<std::string, std::vector<std::string>> lookUpPronunciations(const fs::path& dictionary,
                                                                     const std::set<std::string>& wanted) {
  std::map<std::string, std::vector<std::string>> found;
  std::ifstream in(dictionary);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string word = line.substr(0, space);
    // Further pronunciations are listed as "word(2)", "word(3)"; cutting at the bracket gathers
    // them all under the plain word.
    if (const auto paren = word.find('('); paren != std::string::npos) word.resize(paren);
    if (!wanted.count(word)) continue;
    const auto phones = line.find_first_not_of(' ', space);
    if (phones != std::string::npos) found[word].push_back(line.substr(phones));
  }
  for (const auto& [word, phones] : extraPronunciations()) {
    if (!wanted.count(word)) continue;
    auto& list = found[word];
    // A word the dictionary lacks gets its first entry here and so counts as known; a
    // pronunciation already listed is not added twice.
    if (std::find(list.begin(), list.end(), phones) == list.end()) list.push_back(phones);
  }
  return found;
}

// The dictionary's name for a word's n-th pronunciation (0 is the word itself).
std::string variantName(const std::string& word, std::size_t n) {
  // The second pronunciation, n = 1, of "belay" is named "belay(2)".
  return n == 0 ? word : word + "(" + std::to_string(n + 1) + ")";
}

void silencePocketSphinxLog() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

// A private folder for the files the decoder reads once while it starts.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-keywords-XXXXXX").string();
    // mkdtemp fills in the pattern in place. On failure the path stays empty, which create tests
    // and the destructor skips.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

// Owns both PocketSphinx handles. Each is checked on its own, so a configuration whose decoder
// failed to start is still freed.
struct KeywordSpotter::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};

std::string KeywordSpotter::defaultModelDir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("NIMBREL_VOICE_MODEL_DIR"); dir && *dir) return dir;
  return NIMBREL_POCKETSPHINX_MODEL_DIR;
}

std::optional<std::string> KeywordSpotter::modelProblem(const std::string& dir) {
  const fs::path root(dir);
  std::error_code ec;
  // Two files stand for the whole model here; a damaged model is noticed only when ps_init fails
  // in create.
  if (!fs::is_regular_file(root / kAcousticModel / "mdef", ec) ||
      !fs::is_regular_file(root / kDictionary, ec)) {
    return "no speech model: the US English recognition model (package pocketsphinx-en-us) is not installed "
           "in " +
           dir;
  }
  return std::nullopt;
}

std::unique_ptr<KeywordSpotter> KeywordSpotter::create(const Setup& setup, std::string* error) {
  const auto fail = [&](std::string text) -> std::unique_ptr<KeywordSpotter> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  const std::string modelDir = setup.modelDir.empty() ? defaultModelDir() : setup.modelDir;
  if (auto problem = modelProblem(modelDir)) return fail(*problem);

  // All words are gathered first so that the large dictionary is read only once.
  std::set<std::string> wanted;
  for (const auto& phrase : setup.phrases) {
    for (const auto& word : splitWords(phrase)) wanted.insert(word);
  }
  const auto pronunciations = lookUpPronunciations(fs::path(modelDir) / kDictionary, wanted);

  std::unique_ptr<KeywordSpotter> spotter(new KeywordSpotter());
  spotter->tuning_ = setup.uniformThresholdLog10.has_value();
  std::ostringstream dictText;
  std::ostringstream keyText;
  std::set<std::string> written;
  for (const auto& phrase : setup.phrases) {
    const auto words = splitWords(phrase);
    if (words.empty() ||
        std::find(spotter->spotted_.begin(), spotter->spotted_.end(), phrase) != spotter->spotted_.end()) {
      continue;
    }
    const bool known = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      const auto it = pronunciations.find(w);
      return it != pronunciations.end() && !it->second.empty();
    });
    if (!known) {
      spotter->unknown_.push_back(phrase);
      continue;
    }
    int phones = 0;
    for (const auto& w : words) {
      const auto& list = pronunciations.at(w);
      // Only the first pronunciation counts towards the length that sets the threshold: "P IY IY T
      // IY JH IY" is 7 phones.
      phones += countPhones(list.front());
      // Phrases can share words, and a word must not be defined twice. All its pronunciations are
      // written the first time it is met, so the loop may stop at the first name already present.
      for (std::size_t n = 0; n < list.size() && written.insert(variantName(w, n)).second;) {
        dictText << variantName(w, n) << ' ' << list[n] << '\n';
        ++n;
      }
    }
    // The phrase in its first pronunciation, then with one word at a time in another one.
    std::vector<std::vector<std::size_t>> variants{std::vector<std::size_t>(words.size(), 0)};
    // Alternatives add up instead of multiplying: two words with 2 and 3 pronunciations give
    // (0,0), (1,0), (0,1) and (0,2), which reaches kMaxVariants, not all 6 combinations.
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t n = 1; n < pronunciations.at(words[i]).size() && variants.size() < kMaxVariants; ++n) {
        auto choice = variants.front();
        choice[i] = n;
        variants.push_back(choice);
      }
    }
    const double thresholdLog10 =
        setup.uniformThresholdLog10 ? *setup.uniformThresholdLog10 : keywordThresholdLog10(phrase, phones);
    // A phrase tuned out of reach is not searched at all: the decoder does not treat a ratio
    // above one as unreachable.
    if (thresholdLog10 >= kKeywordNeverLog10) continue;
    char threshold[32];
    // Exponent notation keeps tiny ratios: -20 becomes "1.000000e-20", where a fixed number of
    // decimals would print zero.
    std::snprintf(threshold, sizeof threshold, "%.6e", std::pow(10.0, thresholdLog10));
    for (const auto& choice : variants) {
      std::string key;
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (!key.empty()) key += ' ';
        key += variantName(words[i], choice[i]);
      }
      keyText << key << " /" << threshold << "/\n";
      // Each variant has its own search key, and this list leads them all back to the phrase as
      // the caller gave it.
      spotter->keyToPhrase_.emplace_back(key, phrase);
    }
    spotter->spotted_.push_back(phrase);
  }
  if (spotter->spotted_.empty()) {
    return fail(setup.phrases.empty() ? "nothing to listen for: no phrases were given"
                                      : "nothing to listen for: no phrase has a known pronunciation");
  }

  ScratchFolder scratch;
  if (scratch.path.empty()) return fail("cannot create a temporary folder for the recogniser");
  const fs::path dictPath = scratch.path / "phrases.dict";
  const fs::path keyPath = scratch.path / "phrases.kws";
  {
    // These streams are temporaries, closed and flushed at the end of each statement, so the files
    // are complete before ps_init reads them.
    std::ofstream(dictPath) << dictText.str();
    std::ofstream(keyPath) << keyText.str();
  }
  silencePocketSphinxLog();
  char plp[32];
  std::snprintf(plp, sizeof plp, "%.6e", setup.phoneLoopProbability.value_or(kPhoneLoopProbability));
  const std::string hmm = (fs::path(modelDir) / kAcousticModel).string();
  auto decoder = std::make_unique<Decoder>();
  // Every frame is decoded, silence included, so frame numbers are stream time. The dither noise
  // has a fixed seed, so the same stream is always heard the same way.
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dictPath.c_str(),
                                "-kws", keyPath.c_str(), "-kws_plp", plp, "-remove_silence", "no", "-dither",
                                setup.dither.value_or(kDither) ? "yes" : "no", "-seed", "20240", nullptr);
  if (decoder->config) decoder->ps = ps_init(decoder->config);
  if (!decoder->ps) return fail("the speech recogniser could not load its model from " + modelDir);
  spotter->decoder_ = std::move(decoder);
  // Needs decoder_ in place, since it opens the first utterance on it.
  spotter->reset();
  return spotter;
}

KeywordSpotter::~KeywordSpotter() = default;

void KeywordSpotter::endUtterance() {
  ps_end_utt(decoder_->ps);
  // The search numbers its frames from its creation, not from the utterance's start.
  frameBase_ += ps_get_n_frames(decoder_->ps);
}

void KeywordSpotter::reset() {
  // On the first call, from create, no utterance is open yet. frameBase_ is not cleared below,
  // because the decoder lives on and its search keeps counting frames across streams.
  if (started_) endUtterance();
  ps_start_utt(decoder_->ps);
  started_ = true;
  finished_ = false;
  samplesFed_ = 0;
  utteranceStartSec_ = 0.0;
  // Below zero, so that a phrase at the very start of the stream is not taken for part of an
  // earlier command.
  holdUntilSec_ = -1.0;
}

void KeywordSpotter::restartUtterance() {
  endUtterance();
  ps_start_utt(decoder_->ps);
  // The new utterance begins at the sound fed so far. holdUntilSec_ is left alone, so the
  // same-command rule reaches across the restart.
  utteranceStartSec_ = streamSeconds();
}

std::vector<SpottedPhrase> KeywordSpotter::segments() {
  std::vector<SpottedPhrase> found;
  constexpr double kFrameSec = 0.01;
  // ps_seg_next frees the iterator when it passes the last segment, so the loop skips with
  // continue; leaving it early would need ps_seg_free.
  for (ps_seg_t* seg = ps_seg_iter(decoder_->ps); seg; seg = ps_seg_next(seg)) {
    const char* key = ps_seg_word(seg);
    if (!key) continue;
    // The decoder may pad the key with spaces.
    std::string trimmed(key);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    const auto it = std::find_if(keyToPhrase_.begin(), keyToPhrase_.end(),
                                 [&](const auto& entry) { return entry.first == trimmed; });
    if (it == keyToPhrase_.end()) continue;
    int startFrame = 0;
    int endFrame = 0;
    ps_seg_frames(seg, &startFrame, &endFrame);
    // With frameBase_ 200 and an utterance that began at 2.00 s, search frames 250 to 299 become
    // 50 to 99, which is 2.50 s to 3.00 s; the end frame is inclusive, hence the + 1 below.
    startFrame -= static_cast<int>(frameBase_);
    endFrame -= static_cast<int>(frameBase_);
    // Measured in stream time, so the warm-up applies once per stream and not after every restart.
    if (utteranceStartSec_ + (endFrame + 1) * kFrameSec < kWarmUpSec) continue;
    found.push_back({it->second, utteranceStartSec_ + startFrame * kFrameSec,
                     utteranceStartSec_ + (endFrame + 1) * kFrameSec, streamSeconds()});
  }
  // collect relies on this order, because each detection it accepts sets the hold for those after
  // it.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.endSec < b.endSec; });
  return found;
}

void KeywordSpotter::collect(std::vector<SpottedPhrase>& heard, bool restart) {
  for (auto& spot : segments()) {
    // If "piton" ends at 1.20 s the hold runs to 1.60 s. An "anchor" from 1.30 s to 1.70 s is then
    // swallowed and moves the hold on to 2.10 s, so a chain of close phrases stays one command.
    if (spot.startSec < holdUntilSec_) {
      holdUntilSec_ = std::max(holdUntilSec_, spot.endSec + kSameCommandGapSec);
      continue;
    }
    holdUntilSec_ = spot.endSec + kSameCommandGapSec;
    heard.push_back(std::move(spot));
  }
  // A fresh utterance forgets the detections just reported and the partial ones of the same
  // command.
  if (restart) restartUtterance();
}

void KeywordSpotter::process(std::span<const std::int16_t> samples, std::vector<SpottedPhrase>& heard) {
  if (finished_) return;
  while (!samples.empty()) {
    // The last slice of a call may be shorter: 500 samples are fed as 320 and 180, and nothing is
    // carried over to the next call.
    const std::size_t n = std::min<std::size_t>(samples.size(), kSliceSamples);
    ps_process_raw(decoder_->ps, samples.data(), n, FALSE, FALSE);
    // Counted before collect runs, so heardAtSec and the start of a restarted utterance include
    // this slice.
    samplesFed_ += n;
    samples = samples.subspan(n);
    if (tuning_) continue;
    const char* hyp = ps_get_hyp(decoder_->ps, nullptr);
    // The utterance restarts even when every detection was dropped by the warm-up or the hold;
    // otherwise the same hypothesis would come back after each slice.
    if (hyp && *hyp) collect(heard, true);
  }
}

void KeywordSpotter::finish(std::vector<SpottedPhrase>& heard) {
  if (finished_) return;
  const std::vector<std::int16_t> silence(kFlushSamples, 0);
  // The silence counts as stream time, so streamSeconds ends 0.3 s later (4800 samples). It must
  // be fed before finished_ is set, since process ignores samples after that.
  process(silence, heard);
  // Picks up what the open utterance still holds. No restart is needed, as reset ends this
  // utterance before a new stream.
  if (!tuning_) collect(heard, false);
  finished_ = true;
}

std::vector<SpottedPhrase> KeywordSpotter::candidates() {
  // Reads without consuming, so repeated calls return the earlier detections again; the warm-up
  // filter still applies, the same-command hold does not.
  return segments();
}

}  // namespace nimbrel
