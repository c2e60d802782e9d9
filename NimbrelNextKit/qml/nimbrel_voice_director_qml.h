// The voice director in QML, under its own name: created in QML with its app and domain
// (`NimbrelOfflineVoiceDirector { appID: "com.nimbrel.tidewatch"; domain: "cragline" }`) or
// handed in from C++. Its properties and speak/stopListening come from the class itself; the
// calls that take a callback get their QML form here, with a JavaScript function as callback and
// the resolution as a map (the fields of the director's lastResolution).
#pragma once

#include <QtQml/qqml.h>

#include <QJSValue>
#include <QObject>
#include <QVariant>

#include "platform/voice/nimbrel_offline_voice_director.h"

namespace nimbrel {

class NimbrelOfflineVoiceDirectorCalls : public QObject {
  Q_OBJECT

 public:
  explicit NimbrelOfflineVoiceDirectorCalls(QObject* director);

  // executePhrase(phrase, speakReply, onResolved): `onResolved`, when a function, is called once
  // with the resolution before this returns it.
  Q_INVOKABLE QVariant executePhrase(const QString& phrase, bool speakReply = false,
                                     const QJSValue& onResolved = QJSValue());
  Q_INVOKABLE void startListening(const QJSValue& onResolved = QJSValue());

 private:
  NimbrelOfflineVoiceDirector::OnResolved callbackFor(const QJSValue& function);

  NimbrelOfflineVoiceDirector* director_;
};

struct NimbrelOfflineVoiceDirectorForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelOfflineVoiceDirector)
  QML_NAMED_ELEMENT(NimbrelOfflineVoiceDirector)
  QML_EXTENDED(nimbrel::NimbrelOfflineVoiceDirectorCalls)
};

}  // namespace nimbrel
