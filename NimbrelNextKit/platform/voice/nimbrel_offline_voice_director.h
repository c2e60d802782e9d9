// The observable object behind the kit's voice features: it runs a phrase through the offline
// intent parser in its domain, publishes the phrase, the result, the reply and a status line,
// counts the command in the cross-app portfolio, hands the result to the caller, and can speak
// the reply aloud. With a microphone it also listens, entirely on the device, for the domain's
// spoken commands. Main thread only.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextToSpeech>
#include <QVariant>
#include <functional>
#include <optional>

#include "core/portfolio/nimbrel_app_id.h"
#include "core/voice/voice_command_resolution.h"
#include "platform/voice/offline_keyword_listener.h"

namespace nimbrel {

class NimbrelOfflineVoiceDirector : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isListening READ isListening WRITE setListening NOTIFY isListeningChanged)
  // The phrase for display: at most kDisplayedTranscriptLimit characters (see below).
  Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY liveTranscriptChanged)
  Q_PROPERTY(QString lastReply READ lastReply WRITE setLastReply NOTIFY lastReplyChanged)
  // Undefined until the first phrase; then a map with the resolution's field names (transcript,
  // domain, actionID, slotValue, spokenReply, confidence, parseMs), `domain` as its raw value.
  Q_PROPERTY(QVariant lastResolution READ lastResolutionValue NOTIFY lastResolutionChanged)
  Q_PROPERTY(QString statusNote READ statusNote NOTIFY statusNoteChanged)
  // The app (its raw value, "com.nimbrel.tidewatch") and the voice domain (its raw value,
  // "cragline"). Both are fixed once the director has been used: QML sets them where it creates
  // the director, and later writes are refused.
  Q_PROPERTY(QString appID READ appIDValue WRITE setAppIDValue NOTIFY appIDChanged)
  Q_PROPERTY(QString domain READ domainValue WRITE setDomainValue NOTIFY domainChanged)
  // The domain's one-tap commands, in order.
  Q_PROPERTY(QStringList quickCommands READ quickCommandTexts NOTIFY domainChanged)

 public:
  using OnResolved = std::function<void(const VoiceCommandResolution&)>;

  static constexpr const char* kReadyStatus = "100% On-Device Voice Ready";
  static constexpr const char* kTapHintStatus = "Tap any quick command below to execute hands-free.";
  // Status lines of listening: while a microphone is heard, and when it ends by itself.
  static constexpr const char* kListeningStatus = "Listening offline \u2014 say any quick command below.";
  static constexpr const char* kMicrophoneDisconnectedStatus =
      "Microphone disconnected \u2014 listening stopped.";
  static constexpr const char* kMicrophoneFailedStatus =
      "Microphone stopped working \u2014 listening stopped.";
  static constexpr const char* kRecordingEndedStatus = "Recording ended \u2014 listening stopped.";
  // A phrase longer than this many characters is published cut to this length followed by "…",
  // so a runaway input cannot make the interface lay out megabytes of text. The resolution
  // keeps the whole phrase.
  static constexpr int kDisplayedTranscriptLimit = 400;
  // The microphone hears the director's own replies, and every reply names its command ("Hauling
  // fragile expedition gear pack…" holds "haul" and "pack"), so a heard reply would run its
  // command again, and again. Phrases heard while a reply is spoken are therefore dropped, and
  // for this long after it ends: the reply's last words still sit in the output and capture
  // buffers, and the recogniser reports a phrase up to a few hundred milliseconds after its end.
  static constexpr int kReplyEchoTailMs = 800;
  // A reply that has been asked for but has not begun to sound yet counts as being spoken for at
  // most this long (an engine that cannot play never begins).
  static constexpr int kReplyStartWaitMs = 2000;

  // The default app and domain are this program's: tidewatch and cragline.
  explicit NimbrelOfflineVoiceDirector(QObject* parent = nullptr);
  NimbrelOfflineVoiceDirector(NimbrelAppID appID, VoiceAppDomain domain, QObject* parent = nullptr);
  ~NimbrelOfflineVoiceDirector() override;

  bool isListening() const { return isListening_; }
  void setListening(bool listening);
  QString liveTranscript() const { return liveTranscript_; }
  QString lastReply() const { return lastReply_; }
  void setLastReply(const QString& reply);
  const std::optional<VoiceCommandResolution>& lastResolution() const { return lastResolution_; }
  QVariant lastResolutionValue() const;
  QString statusNote() const { return statusNote_; }
  NimbrelAppID appID() const { return appID_; }
  VoiceAppDomain domain() const { return domain_; }
  QString appIDValue() const;
  void setAppIDValue(const QString& raw);
  QString domainValue() const;
  void setDomainValue(const QString& raw);
  QStringList quickCommandTexts() const;

  // Parses `phrase` in the director's domain and publishes it, in this order: liveTranscript,
  // lastResolution, lastReply, statusNote. Then records one voice command for the app in the
  // shared portfolio graph, calls `onResolved` (when given) with the resolution, speaks the reply
  // when `speakReply` is set, and returns the resolution. Never fails: a phrase without a keyword
  // is an ordinary "unknown" result.
  VoiceCommandResolution executePhrase(const QString& phrase, bool speakReply,
                                       const OnResolved& onResolved = {});

  // Speaks `text` in an en-US voice (the engine's default voice when it has none) through the
  // process's one speech engine (ReplySpeechEngine), cutting off any reply still being spoken. Returns at
  // once; an empty text does nothing. Without a speech engine nothing is spoken, and the first attempt says
  // so in one line on stderr.
  Q_INVOKABLE void speak(const QString& text);

  // Sets the status line to the tap hint and starts listening for the domain's phrases (its quick
  // commands and keywords). The microphone is looked for without blocking; once one is found,
  // isListening turns on, the status line says so, and every phrase heard runs executePhrase with
  // the reply spoken and `onResolved`. Without a microphone nothing else happens: the quick
  // commands remain the way to issue a command. When the microphone goes away or fails,
  // listening ends and the status line says why. Called while listening, it keeps listening and
  // hands later phrases to the new `onResolved`.
  void startListening(const OnResolved& onResolved);
  // Stops listening and turns isListening off. The status line changes only if it still says
  // "listening": it goes back to the tap hint.
  Q_INVOKABLE void stopListening();

  // What startListening listens to: the default microphone (an empty path, the default), or a WAV
  // file read through the same recogniser as fast as it decodes, to replay a recording. Listening
  // to a recording ends at its end.
  void setListeningRecording(const QString& wavPath);
  QString listeningRecording() const { return listeningRecording_; }
  // The listener behind startListening; null before the first call.
  const OfflineKeywordListener* listener() const { return listener_; }
  // Whether a phrase heard now would be taken for the director's own reply and dropped.
  bool isIgnoringOwnReply() const;

  // The speech engine, the process's one, shared by every director and outliving them all; null
  // before this director's first non-empty speak and when no engine is installed.
  QTextToSpeech* synthesizer() const { return synthesizer_; }

  static QVariantMap resolutionToMap(const VoiceCommandResolution& resolution);
  // The inverse, for a resolution that comes back from QML; nothing when the map's domain is no
  // voice domain's raw value. Missing fields take their empty or zero value.
  static std::optional<VoiceCommandResolution> resolutionFromMap(const QVariantMap& map);

 signals:
  void isListeningChanged();
  void liveTranscriptChanged();
  void lastReplyChanged();
  void lastResolutionChanged();
  void statusNoteChanged();
  void appIDChanged();
  void domainChanged();

 private:
  void setLiveTranscript(const QString& transcript);
  void setLastResolution(VoiceCommandResolution resolution);
  void setStatusNote(const QString& note);
  // Refuses (with a warning) a change of app or domain once the director has acted on them.
  bool identityIsFixed(const char* property) const;
  QTextToSpeech* ensureSynthesizer();
  void onSourceOpened();
  void onPhraseHeard(const QString& phrase);
  void onListeningEnded(const QString& reason, OfflineKeywordListener::EndCause cause);

  NimbrelAppID appID_;
  VoiceAppDomain domain_;
  bool isListening_ = false;
  QString liveTranscript_;
  QString lastReply_;
  std::optional<VoiceCommandResolution> lastResolution_;
  QString statusNote_ = QString::fromLatin1(kReadyStatus);
  bool used_ = false;
  QPointer<QTextToSpeech> synthesizer_;         // ReplySpeechEngine's, followed from the first speak
  bool replySounding_ = false;                  // the engine last said it is speaking
  QDeadlineTimer replyEchoUntil_;               // see kReplyEchoTailMs
  OfflineKeywordListener* listener_ = nullptr;  // a child of the director, made on first use
  OnResolved listeningCallback_;
  QString listeningRecording_;
};

}  // namespace nimbrel
