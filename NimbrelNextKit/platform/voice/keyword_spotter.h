// Keyword spotting over 16 kHz mono speech with PocketSphinx: the recogniser behind the offline
// listener. It watches a continuous stream for a fixed set of phrases and reports each one heard,
// with its place in the stream. It makes no threads and does no I/O after it is created; one
// thread at a time may use it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nimbrel {

struct SpottedPhrase {
  std::string phrase;       // as it was given to the spotter
  double startSec = 0.0;    // where the phrase begins in the stream
  double endSec = 0.0;      // where it ends
  double heardAtSec = 0.0;  // how much of the stream had been fed when it was reported
};

class KeywordSpotter {
 public:
  static constexpr int kSampleRate = 16000;
  // Speech is fed to the decoder in slices of 20 ms, so a phrase is reported within one slice of
  // the moment the decoder is sure of it.
  static constexpr int kSliceSamples = 320;
  // A phrase that begins less than this long after the end of the one before it is part of the
  // same command ("drop piton anchor" holds "piton" and "anchor") and is not reported again.
  static constexpr double kSameCommandGapSec = 0.4;
  // Detections that end this early in a stream are dropped: the decoder's channel normalisation
  // starts cold and its first frames mishear, and no phrase is spoken that fast.
  static constexpr double kWarmUpSec = 0.3;
  // Phone-loop probability: the weight of the "any other sound" path every phrase competes
  // with. Tuned with the thresholds (see keyword_thresholds.cpp).
  static constexpr double kPhoneLoopProbability = 1e-10;
  // Adds noise of one least significant bit to the samples, so stretches of digital silence (the
  // start and end of a synthetic recording) do not read as impossible sounds.
  static constexpr bool kDither = true;

  struct Setup {
    std::vector<std::string> phrases;  // normalised: lower case, single spaces
    std::string modelDir;              // empty: defaultModelDir()
    // For tuning only: every phrase at this threshold, and every candidate reported (see
    // candidates()) instead of one report per command.
    std::optional<double> uniformThresholdLog10;
    // For tuning only: another phone-loop probability than kPhoneLoopProbability.
    std::optional<double> phoneLoopProbability;
    // For tuning only: another choice than kDither.
    std::optional<bool> dither;
  };

  // The US English model of the pocketsphinx-en-us package, or NIMBREL_VOICE_MODEL_DIR when set.
  // The folder holds the acoustic model "en-us" and the dictionary "cmudict-en-us.dict".
  static std::string defaultModelDir();
  // Why the model in `dir` cannot be used, or nothing when it looks complete.
  static std::optional<std::string> modelProblem(const std::string& dir);

  // Loads the model and prepares the search; nothing (with the reason in `error`) when the model
  // is missing or no phrase can be spotted.
  static std::unique_ptr<KeywordSpotter> create(const Setup& setup, std::string* error);
  ~KeywordSpotter();
  KeywordSpotter(const KeywordSpotter&) = delete;
  KeywordSpotter& operator=(const KeywordSpotter&) = delete;

  // Phrases being listened for, and those left out because a word has no known pronunciation.
  const std::vector<std::string>& spottedPhrases() const { return spotted_; }
  const std::vector<std::string>& unknownPhrases() const { return unknown_; }

  // Feeds more of the stream; phrases heard are appended to `heard` in stream order.
  void process(std::span<const std::int16_t> samples, std::vector<SpottedPhrase>& heard);
  // The stream has ended: lets the decoder settle on what it heard last and reports it. After
  // this the spotter takes no more samples until reset().
  void finish(std::vector<SpottedPhrase>& heard);
  // Starts a new stream at time zero.
  void reset();

  double streamSeconds() const { return static_cast<double>(samplesFed_) / kSampleRate; }

  // Tuning mode only: every detection of the stream so far, overlapping ones included.
  std::vector<SpottedPhrase> candidates();

 private:
  struct Decoder;
  KeywordSpotter() = default;
  void collect(std::vector<SpottedPhrase>& heard, bool restart);
  std::vector<SpottedPhrase> segments();
  void restartUtterance();
  void endUtterance();

  std::unique_ptr<Decoder> decoder_;
  std::vector<std::string> spotted_;
  std::vector<std::string> unknown_;
  std::vector<std::pair<std::string, std::string>> keyToPhrase_;  // search key -> phrase
  bool tuning_ = false;
  bool started_ = false;   // an utterance is open
  bool finished_ = false;  // the stream has ended
  std::uint64_t samplesFed_ = 0;
  double utteranceStartSec_ = 0.0;
  std::int64_t frameBase_ = 0;  // search frames of the utterances before this one
  double holdUntilSec_ = -1.0;  // detections that begin before this belong to the last command
};

}  // namespace nimbrel
