#include "platform/voice/nimbrel_offline_voice_director.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>
#include <QTextToSpeech>
#include <atomic>

#include "core/voice/nimbrel_voice_intent_parser.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"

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

// One line on stderr for the whole process, however many directors try to speak.
void reportSilentReplies(const QString& reason) {
  static std::atomic_flag reported = ATOMIC_FLAG_INIT;
  if (reported.test_and_set()) return;
  qCWarning(lcVoice).noquote() << "Spoken replies are off:" << reason;
}

}  // namespace

NimbrelOfflineVoiceDirector::NimbrelOfflineVoiceDirector(QObject* parent)
    : NimbrelOfflineVoiceDirector(NimbrelAppID::tidewatch, VoiceAppDomain::cragline, parent) {}

NimbrelOfflineVoiceDirector::NimbrelOfflineVoiceDirector(NimbrelAppID appID, VoiceAppDomain domain,
                                                         QObject* parent)
    : QObject(parent), appID_(appID), domain_(domain) {}

NimbrelOfflineVoiceDirector::~NimbrelOfflineVoiceDirector() = default;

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
  NimbrelPortfolioGraph::shared().recordVoiceCommand(appID_);
  if (onResolved) onResolved(resolution);
  if (speakReply) speak(QString::fromStdString(resolution.spokenReply));
  return resolution;
}

void NimbrelOfflineVoiceDirector::startListening(const OnResolved& onResolved) {
  // A microphone listener, once attached, starts here and sets isListening; each phrase it
  // hears then goes through executePhrase with the reply spoken and `onResolved`.
  Q_UNUSED(onResolved);
  used_ = true;
  setStatusNote(QString::fromLatin1(kTapHintStatus));
}

void NimbrelOfflineVoiceDirector::stopListening() {
  setListening(false);
}

QTextToSpeech* NimbrelOfflineVoiceDirector::ensureSynthesizer() {
  if (synthesizerTried_) return synthesizer_;
  synthesizerTried_ = true;
  const QStringList engines = QTextToSpeech::availableEngines();
  if (engines.isEmpty()) {
    reportSilentReplies("no text-to-speech engine is installed");
    return nullptr;
  }
  // flite speaks on the device with no service to reach; another engine is used only without it.
  const QString engine = engines.contains("flite") ? QStringLiteral("flite") : engines.first();
  auto* synthesizer = new QTextToSpeech(engine, this);
  // An engine without an audio output (no sound server, no device) says so at once; its replies
  // fail one by one without a word, so say once why nothing is heard. The engine is kept: say()
  // on it stays harmless.
  if (synthesizer->state() == QTextToSpeech::Error || !synthesizer->errorString().isEmpty()) {
    reportSilentReplies(
        QStringLiteral("the %1 speech engine reports \"%2\"").arg(engine, synthesizer->errorString()));
  }
  const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
  for (const QLocale& locale : synthesizer->availableLocales()) {
    if (locale.language() == usEnglish.language() && locale.territory() == usEnglish.territory()) {
      synthesizer->setLocale(locale);
      break;
    }
  }
  synthesizer->setRate(kSpeechRate);
  synthesizer_ = synthesizer;
  return synthesizer_;
}

void NimbrelOfflineVoiceDirector::speak(const QString& text) {
  if (text.isEmpty()) return;
  QTextToSpeech* synthesizer = ensureSynthesizer();
  if (!synthesizer) return;
  if (synthesizer->state() == QTextToSpeech::Speaking || synthesizer->state() == QTextToSpeech::Paused) {
    synthesizer->stop(QTextToSpeech::BoundaryHint::Immediate);
  }
  synthesizer->say(text);
}

}  // namespace nimbrel
