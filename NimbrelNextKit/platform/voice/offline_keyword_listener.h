// Listens for spoken phrases entirely on the device: audio from the microphone or a WAV file
// goes through GStreamer into the keyword spotter, and each phrase heard is reported on the main
// thread. Opening the microphone, capture and recognition run on GStreamer's threads; only
// stop() waits for them, and only while a microphone is being opened.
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
  // Why listening ended by itself.
  enum class EndCause {
    EndOfFile,     // a WAV file was read to its end
    NoMicrophone,  // there is no microphone to listen to
    Disconnected,  // the microphone in use went away
    Failed,        // the source, its decoding or the recogniser failed
  };
  Q_ENUM(EndCause)

  // `phrases` are spotted as given (see listeningPhrases() for a voice domain's).
  explicit OfflineKeywordListener(std::vector<std::string> phrases, QObject* parent = nullptr);
  ~OfflineKeywordListener() override;

  // Starts listening to the default microphone. The device is looked for and opened on a
  // GStreamer thread, so this returns at once: sourceOpened() follows when there is a microphone,
  // ended() with NoMicrophone when there is none (a loopback monitor of an output or a null source
  // is not one). False, with the reason, only when listening cannot start at all (no speech
  // model, no GStreamer). While it listens, the microphone going away ends it (Disconnected).
  bool startMicrophone(QString* reason);
  // Starts reading a WAV file (8- or 16-bit PCM) as fast as it decodes. False, with the reason,
  // for a file that cannot be read, is not a WAV, is truncated or holds another encoding.
  bool startWavFile(const QString& path, QString* reason);
  // Stops listening; nothing more is reported and ended() is not emitted. It waits for a
  // microphone being opened to be open, so it can be closed.
  void stop();
  // From a start until ended() or stop().
  bool isRunning() const;

  // Phrases that cannot be spotted because a word has no known pronunciation; known once the
  // recogniser has loaded (after the first audio arrives).
  std::vector<std::string> unknownPhrases() const;

 signals:
  // The source was found and audio is about to flow: the microphone (its name) or the WAV file
  // (its path).
  void sourceOpened(const QString& name);
  // A phrase was heard; `endTimeSec` is where it ends in the stream (file time for a WAV file).
  void phraseDetected(const QString& phrase, double endTimeSec);
  // Listening ended by itself: at the end of a file (empty reason), or for the reason given.
  void ended(const QString& reason, nimbrel::OfflineKeywordListener::EndCause cause);

 private:
  struct Run;
  bool start(std::unique_ptr<Run> run, QString* reason);
  void finishRun(std::uint64_t id, const QString& reason, EndCause cause);

  std::vector<std::string> phrases_;
  std::unique_ptr<Run> run_;
  std::uint64_t nextRunId_ = 1;
};

}  // namespace nimbrel
