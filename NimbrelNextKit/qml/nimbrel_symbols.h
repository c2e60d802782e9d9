// QML access to the kit's symbol table: `NimbrelSymbols.glyph("pin.fill")` gives the icon-font
// character that SymbolIcon draws.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace nimbrel {

class NimbrelSymbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  using QObject::QObject;

  QString fontFamily() const;
  Q_INVOKABLE QString glyph(const QString& symbolName) const;
  Q_INVOKABLE bool has(const QString& symbolName) const;
};

}  // namespace nimbrel
