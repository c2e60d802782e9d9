// The root view's keyboard: every key press goes through the kit's shortcut router, and the
// router's action decides what the store does. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <optional>

#include "core/input/nimbrel_mac_input_router.h"
#include "expedition_action.h"

namespace cragline {

class CraglineStore;

// The store action a shortcut runs in this game: space, 1, 2 and 3 run the four actions; the
// other shortcuts are reserved and run nothing (their presses are still handled).
std::optional<ExpeditionAction> expeditionActionFor(nimbrel::NimbrelShortcutAction shortcut);

class CraglineShortcutHandler : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)

 public:
  explicit CraglineShortcutHandler(QObject* parent = nullptr);

  QObject* store() const;
  void setStore(QObject* store);

  // Feeds one key press (its text and whether it is an auto-repeat) to the router and runs the
  // action. Returns true when the press was handled (it must not travel on), false otherwise.
  Q_INVOKABLE bool handleKeyPress(const QString& text, bool isRepeat);
  // The same with an explicit time in seconds, for tests.
  bool handleKeyPressAt(const QString& text, bool isRepeat, double nowSeconds);

  const nimbrel::NimbrelMacInputRouter& router() const { return router_; }

 signals:
  void storeChanged();

 private:
  nimbrel::NimbrelMacInputRouter router_;
  QPointer<CraglineStore> store_;
  QElapsedTimer clock_;
};

}  // namespace cragline
