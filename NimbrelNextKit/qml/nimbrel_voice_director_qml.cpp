/*
 * Adapts the director's callback-taking calls to QML: a JavaScript function becomes a native
 * callback, and each resolution crosses over as a map. Both calls wrap their function through
 * callbackFor and do nothing without a director.
 */
#include "nimbrel_voice_director_qml.h"

#include <QJSEngine>
#include <QLoggingCategory>

namespace nimbrel {

NimbrelOfflineVoiceDirectorCalls::NimbrelOfflineVoiceDirectorCalls(QObject* director)
    : QObject(director), director_(qobject_cast<NimbrelOfflineVoiceDirector*>(director)) {}

NimbrelOfflineVoiceDirector::OnResolved NimbrelOfflineVoiceDirectorCalls::callbackFor(
    const QJSValue& function) {
  // An omitted argument arrives as an undefined value, which is not callable, so the director gets
  // an empty callback.
  if (!function.isCallable()) return {};
  return [this, function](const VoiceCommandResolution& resolution) {
    QJSEngine* engine = qjsEngine(director_);
    if (!engine) engine = qjsEngine(this);
    if (!engine) return;
    const QJSValue result = QJSValue(function).call(
        {engine->toScriptValue(NimbrelOfflineVoiceDirector::resolutionToMap(resolution))});
    // A JavaScript exception comes back as an error value, so it would go unnoticed unless logged
    // here.
    if (result.isError()) {
      qWarning().noquote() << "A voice callback failed:" << result.toString();
    }
  };
}

QVariant NimbrelOfflineVoiceDirectorCalls::executePhrase(const QString& phrase, bool speakReply,
                                                         const QJSValue& onResolved) {
  if (!director_) return {};
  return NimbrelOfflineVoiceDirector::resolutionToMap(
      director_->executePhrase(phrase, speakReply, callbackFor(onResolved)));
}

void NimbrelOfflineVoiceDirectorCalls::startListening(const QJSValue& onResolved) {
  if (director_) director_->startListening(callbackFor(onResolved));
}

}  // namespace nimbrel
