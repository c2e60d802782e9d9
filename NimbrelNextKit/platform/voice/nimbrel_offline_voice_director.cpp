#include "platform/voice/nimbrel_offline_voice_director.h"

#include <QLoggingCategory>
#include <QTextBoundaryFinder>
#include <QTextToSpeech>

#include "core/voice/listening_phrases.h"
#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "platform/voice/reply_speech_engine.h"

namespace nimbrel {

namespace {

Q_LOGGING_CATEGORY(lcVoice, "nimbrel.voice")

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The phrase as the interface shows it: whole up to the limit, otherwise cut at the last
// grapheme boundary within it (never inside a surrogate pair or a combining sequence) and
// marked with an ellipsis.
QString displayedTranscript(const QString& phrase) {
  const int limit = NimbrelOfflineVoiceDirector::kDisplayedTranscriptLimit;
  if (phrase.size() <= limit) return phrase;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, phrase);
  graphemes.setPosition(limit);
  qsizetype cut = graphemes.isAtBoundary() ? limit : graphemes.toPreviousBoundary();
  if (cut <= 0) cut = limit;
  return phrase.left(cut) + QChar(0x2026);
}

// A phrase as the listener reports it (lower case, single spaces) in the form the interface shows
// it: a quick command as its chip reads, anything else as heard.
QString heardPhraseForDisplay(const QString& heard, VoiceAppDomain domain) {
  const std::string key = heard.toStdString();
  for (std::string_view command : quickCommands(domain)) {
    if (normalizedListeningPhrase(command) == key) return fromView(command);
  }
  return heard;
}

}  // namespace

NimbrelOfflineVoiceDirector::NimbrelOfflineVoiceDirector(QObject* parent)
    : NimbrelOfflineVoiceDirector(NimbrelAppID::tidewatch, VoiceAppDomain::cragline, parent) {}

NimbrelOfflineVoiceDirector::NimbrelOfflineVoiceDirector(NimbrelAppID appID, VoiceAppDomain domain,
                                                         QObject* parent)
    : QObject(parent), appID_(appID), domain_(domain) {}

NimbrelOfflineVoiceDirector::~NimbrelOfflineVoiceDirector() {
  // No phrase may arrive while the director comes apart. The speech engine is the process's and
  // stays; a reply in progress ends by itself, and the director's connection to it goes with it.
  delete listener_;
  listener_ = nullptr;
}

void NimbrelOfflineVoiceDirector::setListening(bool listening) {
  if (isListening_ == listening) return;
  isListening_ = listening;
  emit isListeningChanged();
}

void NimbrelOfflineVoiceDirector::setLiveTranscript(const QString& transcript) {
  if (liveTranscript_ == transcript) return;
  liveTranscript_ = transcript;
  emit liveTranscriptChanged();
}

void NimbrelOfflineVoiceDirector::setLastReply(const QString& reply) {
  if (lastReply_ == reply) return;
  lastReply_ = reply;
  emit lastReplyChanged();
}

void NimbrelOfflineVoiceDirector::setLastResolution(VoiceCommandResolution resolution) {
  if (lastResolution_ == resolution) return;
  lastResolution_ = std::move(resolution);
  emit lastResolutionChanged();
}

void NimbrelOfflineVoiceDirector::setStatusNote(const QString& note) {
  if (statusNote_ == note) return;
  statusNote_ = note;
  emit statusNoteChanged();
}

QVariant NimbrelOfflineVoiceDirector::lastResolutionValue() const {
  return lastResolution_ ? QVariant(resolutionToMap(*lastResolution_)) : QVariant();
}

QVariantMap NimbrelOfflineVoiceDirector::resolutionToMap(const VoiceCommandResolution& resolution) {
  return {
      {"transcript", QString::fromStdString(resolution.transcript)},
      {"domain", fromView(rawValue(resolution.domain))},
      {"actionID", QString::fromStdString(resolution.actionID)},
      {"slotValue", QString::fromStdString(resolution.slotValue)},
      {"spokenReply", QString::fromStdString(resolution.spokenReply)},
      {"confidence", double(resolution.confidence)},
      {"parseMs", resolution.parseMs},
  };
}

std::optional<VoiceCommandResolution> NimbrelOfflineVoiceDirector::resolutionFromMap(const QVariantMap& map) {
  const auto domain = voiceAppDomainFromRawValue(map.value("domain").toString().toStdString());
  if (!domain) return std::nullopt;
  return VoiceCommandResolution{map.value("transcript").toString().toStdString(),
                                *domain,
                                map.value("actionID").toString().toStdString(),
                                map.value("slotValue").toString().toStdString(),
                                map.value("spokenReply").toString().toStdString(),
                                map.value("confidence").toFloat(),
                                map.value("parseMs").toDouble()};
}

QString NimbrelOfflineVoiceDirector::appIDValue() const {
  return fromView(rawValue(appID_));
}

QString NimbrelOfflineVoiceDirector::domainValue() const {
  return fromView(rawValue(domain_));
}

bool NimbrelOfflineVoiceDirector::identityIsFixed(const char* property) const {
  if (!used_) return false;
  qCWarning(lcVoice) << "The voice director's" << property << "is fixed once it has been used";
  return true;
}

void NimbrelOfflineVoiceDirector::setAppIDValue(const QString& raw) {
  const auto app = appIDFromRawValue(raw.toStdString());
  if (!app) {
    qCWarning(lcVoice) << "No portfolio app has the raw value" << raw;
    return;
  }
  if (*app == appID_ || identityIsFixed("appID")) return;
  appID_ = *app;
  emit appIDChanged();
}

void NimbrelOfflineVoiceDirector::setDomainValue(const QString& raw) {
  const auto domain = voiceAppDomainFromRawValue(raw.toStdString());
  if (!domain) {
    qCWarning(lcVoice) << "No voice domain has the raw value" << raw;
    return;
  }
  if (*domain == domain_ || identityIsFixed("domain")) return;
  domain_ = *domain;
  emit domainChanged();
}

QStringList NimbrelOfflineVoiceDirector::quickCommandTexts() const {
  QStringList texts;
  for (std::string_view command : quickCommands(domain_)) texts.append(fromView(command));
  return texts;
}

VoiceCommandResolution NimbrelOfflineVoiceDirector::executePhrase(const QString& phrase, bool speakReply,
                                                                  const OnResolved& onResolved) {
  used_ = true;
  setLiveTranscript(displayedTranscript(phrase));
  VoiceCommandResolution resolution = NimbrelVoiceIntentParser::parse(phrase.toStdString(), domain_);
  setLastResolution(resolution);
  setLastReply(QString::fromStdString(resolution.spokenReply));
  // QString::asprintf formats in the C locale whatever the user's locale: always "0.04".
  setStatusNote(QString::asprintf("Executed offline in %.2f ms", resolution.parseMs));
  // Counted in the live profile now; the graph's writer thread puts it on the disk.
  NimbrelPortfolioGraph::shared().queueVoiceCommand(appID_);
  if (onResolved) onResolved(resolution);
  if (speakReply) speak(QString::fromStdString(resolution.spokenReply));
  return resolution;
}

void NimbrelOfflineVoiceDirector::startListening(const OnResolved& onResolved) {
  used_ = true;  // the domain, and with it the phrases listened for, is fixed from here on
  listeningCallback_ = onResolved;
  if (listener_ && listener_->isRunning()) {
    setStatusNote(QString::fromUtf8(isListening_ ? kListeningStatus : kTapHintStatus));
    return;
  }
  // The tap hint stands until a microphone is found, and for good without one.
  setStatusNote(QString::fromLatin1(kTapHintStatus));
  if (!listener_) {
    listener_ = new OfflineKeywordListener(listeningPhrases(domain_), this);
    connect(listener_, &OfflineKeywordListener::sourceOpened, this, [this] { onSourceOpened(); });
    connect(listener_, &OfflineKeywordListener::phraseDetected, this,
            [this](const QString& phrase) { onPhraseHeard(phrase); });
    connect(listener_, &OfflineKeywordListener::ended, this,
            [this](const QString& reason, OfflineKeywordListener::EndCause cause) {
              onListeningEnded(reason, cause);
            });
  }
  QString reason;
  const bool started = listeningRecording_.isEmpty() ? listener_->startMicrophone(&reason)
                                                     : listener_->startWavFile(listeningRecording_, &reason);
  if (!started) qCWarning(lcVoice).noquote() << "Listening is off:" << reason;
}

void NimbrelOfflineVoiceDirector::stopListening() {
  const bool capturing = listener_ && listener_->isRunning();
  if (listener_) listener_->stop();
  listeningCallback_ = {};
  setListening(false);
  if (capturing && statusNote_ == QString::fromUtf8(kListeningStatus)) {
    setStatusNote(QString::fromLatin1(kTapHintStatus));
  }
}

void NimbrelOfflineVoiceDirector::setListeningRecording(const QString& wavPath) {
  listeningRecording_ = wavPath;
}

void NimbrelOfflineVoiceDirector::onSourceOpened() {
  setListening(true);
  setStatusNote(QString::fromUtf8(kListeningStatus));
}

bool NimbrelOfflineVoiceDirector::isIgnoringOwnReply() const {
  return replySounding_ || !replyEchoUntil_.hasExpired();
}

void NimbrelOfflineVoiceDirector::onPhraseHeard(const QString& phrase) {
  if (isIgnoringOwnReply()) {
    qCDebug(lcVoice) << "Dropped" << phrase << "heard while a reply was being spoken";
    return;
  }
  // A copy: the callback may start or stop listening, which replaces the stored one.
  const OnResolved callback = listeningCallback_;
  executePhrase(heardPhraseForDisplay(phrase, domain_), true, callback);
}

void NimbrelOfflineVoiceDirector::onListeningEnded(const QString& reason,
                                                   OfflineKeywordListener::EndCause cause) {
  using Cause = OfflineKeywordListener::EndCause;
  listeningCallback_ = {};
  if (cause == Cause::NoMicrophone) {
    // No microphone: the tap hint set by startListening stays, and nothing else changes.
    qCInfo(lcVoice).noquote() << "Listening is off:" << reason;
    return;
  }
  if (cause == Cause::Failed) qCWarning(lcVoice).noquote() << "Listening stopped:" << reason;
  setListening(false);
  switch (cause) {
    case Cause::EndOfFile:
      setStatusNote(QString::fromUtf8(kRecordingEndedStatus));
      break;
    case Cause::Disconnected:
      setStatusNote(QString::fromUtf8(kMicrophoneDisconnectedStatus));
      break;
    case Cause::Failed:
    case Cause::NoMicrophone:
      setStatusNote(QString::fromUtf8(kMicrophoneFailedStatus));
      break;
  }
}

QTextToSpeech* NimbrelOfflineVoiceDirector::ensureSynthesizer() {
  if (synthesizer_) return synthesizer_;
  QTextToSpeech* engine = ReplySpeechEngine::shared().engine();
  if (!engine) return nullptr;
  // The end of a reply (or its interruption) starts the time in which the listener still hears it.
  // Followed through the signal alone, not state(): the engine's thread may have moved on before
  // its signal arrives, and a reply must not end before its tail begins. The engine speaks for
  // every director, and the microphone hears every reply, whoever asked for it.
  connect(engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
    replySounding_ = state == QTextToSpeech::Speaking;
    if (!replySounding_) replyEchoUntil_ = QDeadlineTimer(kReplyEchoTailMs);
  });
  synthesizer_ = engine;
  return engine;
}

void NimbrelOfflineVoiceDirector::speak(const QString& text) {
  if (text.isEmpty()) return;
  if (!ensureSynthesizer()) return;
  // The new reply replaces the one in progress (see ReplySpeechEngine for how it cuts it off).
  ReplySpeechEngine::shared().say(text);
  // Until the engine reports that it speaks, the reply counts as being spoken (see
  // kReplyEchoTailMs).
  replyEchoUntil_ = QDeadlineTimer(kReplyStartWaitMs);
}

}  // namespace nimbrel
