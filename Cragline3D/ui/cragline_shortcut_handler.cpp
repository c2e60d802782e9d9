#include "cragline_shortcut_handler.h"

#include "cragline_store.h"

namespace cragline {

std::optional<ShortcutEffect> effectOf(std::optional<nimbrel::NimbrelShortcutAction> action) {
  using A = nimbrel::NimbrelShortcutAction;
  if (!action) return std::nullopt;
  switch (*action) {
    case A::togglePrimaryPhysics:
      return ShortcutEffect::toggleBelay;
    case A::switchPreset1:
      return ShortcutEffect::placePiton;
    case A::switchPreset2:
      return ShortcutEffect::haulPack;
    case A::switchPreset3:
      return ShortcutEffect::gustAndRockfall;
    case A::resetCameraOrbit:
    case A::exportViralReel:
    case A::triggerVoiceDirector:
    case A::toggleTurntable360:
    case A::switchPreset4:
      return ShortcutEffect::none;  // reserved shortcuts: swallowed without effect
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
  const QByteArray utf8 = text.toUtf8();
  const auto effect = effectOf(
      router_.handleKeyDown(std::string_view(utf8.constData(), size_t(utf8.size())), isRepeat, nowSeconds));
  if (!effect) return false;
  if (store_) {
    switch (*effect) {
      case ShortcutEffect::toggleBelay:
        store_->toggleBelayLock();
        break;
      case ShortcutEffect::placePiton:
        store_->placePiton();
        break;
      case ShortcutEffect::haulPack:
        store_->haulExpeditionPack();
        break;
      case ShortcutEffect::gustAndRockfall:
        store_->triggerAlpineGustAndRockfall();
        break;
      case ShortcutEffect::none:
        break;
    }
  }
  return true;
}

}  // namespace cragline
