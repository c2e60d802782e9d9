// The store's three calls in the form the kit's control pill speaks in QML: the blueprint as its
// JSON text and a voice command's resolution as a map. The root view hands them to its pill.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace cragline {

class CraglineStore;

class CraglinePillCallbacks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)

 public:
  explicit CraglinePillCallbacks(QObject* parent = nullptr);

  QObject* store() const;
  void setStore(QObject* store);

  // The store's makeBlueprint() (which saves it to the workspace ledger) as blueprint JSON;
  // empty without a store or when the blueprint has no JSON form.
  Q_INVOKABLE QString makeBlueprint();
  // The store's applyBlueprint() with the blueprint in `blueprintJson`. False, with nothing
  // changed, for text that is no blueprint.
  Q_INVOKABLE bool applyBlueprint(const QString& blueprintJson);
  // The store's handleVoice() with the resolution in `resolution`; a map that is no resolution
  // does nothing.
  Q_INVOKABLE void handleVoice(const QVariantMap& resolution);

 signals:
  void storeChanged();

 private:
  QPointer<CraglineStore> store_;
};

}  // namespace cragline
