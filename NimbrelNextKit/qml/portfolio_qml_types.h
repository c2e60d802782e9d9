// The portfolio types the kit's QML sheets use, registered from here so that the platform
// library itself never depends on QML.
#pragma once

#include <QtQml/qqml.h>

#include <QObject>
#include <QString>

#include "platform/portfolio/nimbrel_studio_pass_model.h"

namespace nimbrel {

// A studio pass model is made only through NimbrelStudioPass.visit(): making one records a visit.
struct NimbrelStudioPassModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelStudioPassModel)
  QML_NAMED_ELEMENT(NimbrelStudioPassModel)
  QML_UNCREATABLE("made by NimbrelStudioPass.visit() when the studio pass opens")
};

// `NimbrelStudioPass.visit("com.nimbrel.tidewatch")` merges one visit of the app and returns the
// sheet's model, owned by the caller's JavaScript; null for a text that is no app's raw value.
class NimbrelStudioPassFactory : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NimbrelStudioPass)
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE nimbrel::NimbrelStudioPassModel* visit(const QString& appRawValue) const {
    const auto app = appIDFromRawValue(appRawValue.toStdString());
    return app ? new NimbrelStudioPassModel(*app) : nullptr;
  }
};

}  // namespace nimbrel
