// Listens for spoken phrases entirely on the device: audio from the microphone or a WAV file
// goes through GStreamer into the keyword spotter, and each phrase heard is reported on the main
// thread. Capture and recognition run on GStreamer's streaming thread; no call blocks on them.
//
//   microphone, or filesrc → wavparse
//     → audioconvert → audioresample → 16 kHz mono S16LE → appsink → KeywordSpotter
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel {

class OfflineKeywordListener : public QObject {
  Q_OBJECT

 public:
  // `phrases` are spotted as given (see listeningPhrases() for a voice domain's).
  explicit OfflineKeywordListener(std::vector<std::string> phrases, QObject* parent = nullptr);
  ~OfflineKeywordListener() override;

  // Starts listening to the default microphone. False, with the reason, when there is no
  // microphone (a loopback monitor of an output or a null source is not one) or no speech model.
  // Opening the device completes on a GStreamer thread; if that fails, ended() says why.
  bool startMicrophone(QString* reason);
  // Starts reading a WAV file (8- or 16-bit PCM) as fast as it decodes. False, with the reason,
  // for a file that cannot be read, is not a WAV, is truncated or holds another encoding.
  bool startWavFile(const QString& path, QString* reason);
  // Stops listening; nothing more is reported and ended() is not emitted.
  void stop();
  bool isRunning() const;

  // Phrases that cannot be spotted because a word has no known pronunciation; known once the
  // recogniser has loaded (after the first audio arrives).
  std::vector<std::string> unknownPhrases() const;

 signals:
  // A phrase was heard; `endTimeSec` is where it ends in the stream (file time for a WAV file).
  void phraseDetected(const QString& phrase, double endTimeSec);
  // Listening ended by itself: at the end of a file (empty reason), or because the source failed
  // or went away, or the recogniser could not start (the reason says which).
  void ended(const QString& reason);

 private:
  struct Run;
  bool start(std::unique_ptr<Run> run, QString* reason);
  void finishRun(std::uint64_t id, const QString& reason);

  std::vector<std::string> phrases_;
  std::unique_ptr<Run> run_;
  std::uint64_t nextRunId_ = 1;
};

}  // namespace nimbrel
