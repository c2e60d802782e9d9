#include "platform/voice/reply_speech_engine.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>

namespace nimbrel {

namespace {

Q_LOGGING_CATEGORY(lcReplySpeech, "nimbrel.voice")

ReplySpeechEngine* sharedEngine = nullptr;

}  // namespace

ReplySpeechEngine& ReplySpeechEngine::shared() {
  if (!sharedEngine) {
    sharedEngine = new ReplySpeechEngine;
    qAddPostRoutine(&ReplySpeechEngine::releaseAtExit);
  }
  return *sharedEngine;
}

ReplySpeechEngine::ReplySpeechEngine() {
  const QStringList engines = QTextToSpeech::availableEngines();
  if (engines.isEmpty()) {
    qCWarning(lcReplySpeech) << "Spoken replies are off: no text-to-speech engine is installed";
    return;
  }
  // flite speaks on the device with no service to reach; another engine is used only without it.
  const QString name = engines.contains("flite") ? QStringLiteral("flite") : engines.first();
  engine_ = new QTextToSpeech(name);
  // An engine without an audio output (no sound server, no device) says so at once; its replies
  // fail one by one without a word, so say once why nothing is heard. The engine is kept: say()
  // on it stays harmless.
  if (engine_->state() == QTextToSpeech::Error || !engine_->errorString().isEmpty()) {
    qCWarning(lcReplySpeech).noquote()
        << QStringLiteral("Spoken replies are off: the %1 speech engine reports \"%2\"")
               .arg(name, engine_->errorString());
  }
  const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
  for (const QLocale& locale : engine_->availableLocales()) {
    if (locale.language() == usEnglish.language() && locale.territory() == usEnglish.territory()) {
      engine_->setLocale(locale);
      break;
    }
  }
  engine_->setRate(kSpeechRate);
  connect(engine_, &QTextToSpeech::stateChanged, this, [this] { onStateChanged(); });
}

void ReplySpeechEngine::say(const QString& text) {
  if (!engine_ || text.isEmpty()) return;
  // An engine in error may never answer a reply; one that is waiting for nothing is not held up.
  if (awaitingStart_ && engine_->state() != QTextToSpeech::Error) {
    pending_ = text;
    return;
  }
  sayNow(text);
}

void ReplySpeechEngine::sayNow(const QString& text) {
  pending_.clear();
  awaitingStart_ = true;
  engine_->say(text);
}

void ReplySpeechEngine::onStateChanged() {
  // Any answer means the engine's thread has taken up the last reply sent: the next may follow.
  awaitingStart_ = false;
  if (!pending_.isEmpty()) sayNow(pending_);
}

void ReplySpeechEngine::releaseAtExit() {
  if (!sharedEngine || !sharedEngine->engine_) return;
  if (!sharedEngine->isIdle()) {
    qCDebug(lcReplySpeech) << "The speech engine is still busy at exit and is left to the process's end";
    return;
  }
  delete sharedEngine->engine_.data();
}

}  // namespace nimbrel
