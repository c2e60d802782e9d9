/*
 * Converts between QML's text and maps and the store's typed calls. Each call does nothing without
 * a store and forwards its input only once that has parsed.
 */
#include "cragline_pill_callbacks.h"

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "cragline_store.h"
#include "platform/voice/nimbrel_offline_voice_director.h"

namespace cragline {

CraglinePillCallbacks::CraglinePillCallbacks(QObject* parent) : QObject(parent) {}

QObject* CraglinePillCallbacks::store() const {
  return store_.data();
}

void CraglinePillCallbacks::setStore(QObject* store) {
  // An object of another type casts to null and so clears the store.
  auto* typed = qobject_cast<CraglineStore*>(store);
  if (typed == store_) return;
  store_ = typed;
  emit storeChanged();
}

QString CraglinePillCallbacks::makeBlueprint() {
  if (!store_) return {};
  // The store's call has already run when writing fails, so an empty string does not mean that
  // nothing happened.
  const auto json = nimbrel::writeBlueprintJson(store_->makeBlueprint());
  return json ? QString::fromStdString(*json) : QString();
}

bool CraglinePillCallbacks::applyBlueprint(const QString& blueprintJson) {
  if (!store_) return false;
  const auto blueprint = nimbrel::readBlueprintJson(blueprintJson.toStdString());
  if (!blueprint) return false;
  store_->applyBlueprint(*blueprint);
  return true;
}

void CraglinePillCallbacks::handleVoice(const QVariantMap& resolution) {
  if (!store_) return;
  if (const auto parsed = nimbrel::NimbrelOfflineVoiceDirector::resolutionFromMap(resolution)) {
    store_->handleVoice(*parsed);
  }
}

}  // namespace cragline
