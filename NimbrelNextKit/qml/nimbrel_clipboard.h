// QML access to the system clipboard: `NimbrelClipboard.copy(text)` puts the text on the
// clipboard and the primary selection; pair it with a CopiedNote to confirm.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace nimbrel {

class NimbrelClipboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Whether the text reached the clipboard.
  Q_INVOKABLE bool copy(const QString& text) const;
};

}  // namespace nimbrel
