/*
 * Turns key text into a store action in two steps: the router finds the shortcut, then a fixed
 * table gives its action or none. The router is fed even while no store is set, so its view of the
 * keys does not depend on one.
 */
#include "cragline_shortcut_handler.h"

#include "cragline_store.h"

namespace cragline {

std::optional<ExpeditionAction> expeditionActionFor(nimbrel::NimbrelShortcutAction shortcut) {
  using A = nimbrel::NimbrelShortcutAction;
  // Without a default label a compiler can warn about a shortcut missing here; the return below
  // the switch covers values outside the enumeration.
  switch (shortcut) {
    case A::togglePrimaryPhysics:
      return ExpeditionAction::toggleBelayLock;
    case A::switchPreset1:
      return ExpeditionAction::placePiton;
    case A::switchPreset2:
      return ExpeditionAction::haulExpeditionPack;
    case A::switchPreset3:
      return ExpeditionAction::triggerAlpineGustAndRockfall;
    case A::resetCameraOrbit:
    case A::exportViralReel:
    case A::triggerVoiceDirector:
    case A::toggleTurntable360:
    case A::switchPreset4:
      return std::nullopt;
  }
  return std::nullopt;
}

CraglineShortcutHandler::CraglineShortcutHandler(QObject* parent) : QObject(parent) {
  clock_.start();
}

QObject* CraglineShortcutHandler::store() const {
  return store_;
}

void CraglineShortcutHandler::setStore(QObject* store) {
  auto* typed = qobject_cast<CraglineStore*>(store);
  if (typed == store_) return;
  store_ = typed;
  emit storeChanged();
}

bool CraglineShortcutHandler::handleKeyPress(const QString& text, bool isRepeat) {
  return handleKeyPressAt(text, isRepeat, double(clock_.nsecsElapsed()) * 1e-9);
}

bool CraglineShortcutHandler::handleKeyPressAt(const QString& text, bool isRepeat, double nowSeconds) {
  // Kept in a variable because the string_view handed to the router points into these bytes.
  const QByteArray utf8 = text.toUtf8();
  const auto shortcut =
      router_.handleKeyDown(std::string_view(utf8.constData(), size_t(utf8.size())), isRepeat, nowSeconds);
  if (!shortcut) return false;  // not a shortcut: the press travels on
  if (const auto action = expeditionActionFor(*shortcut); action && store_) store_->perform(*action);
  return true;
}

}  // namespace cragline
