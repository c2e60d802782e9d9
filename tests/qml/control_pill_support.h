// Drives the kit's control pill in a real window, for the kit's tests and the game's: its
// buttons by symbol, the sheets it lays over the window, its toast as shown, and its model.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "platform/input/nimbrel_control_pill_model.h"
#include "sheet_test_support.h"

namespace nimbrel::testing {

struct ControlPillDriver {
  ControlPillDriver(QQuickWindow* window, QQuickItem* pill) : window(window), pill(pill) {}

  NimbrelControlPillModel* model() const {
    return pill ? pill->findChild<NimbrelControlPillModel*>("controlPillModel") : nullptr;
  }
  QQuickItem* button(const QString& symbol) const { return findItem(pill, "controlPillButton:" + symbol); }
  // A sheet of the pill ("pillVoiceSheet", "pillReelSheet", "pillShareSheet", "pillEcosystemSheet",
  // "pillStudioPassSheet").
  QQuickItem* sheet(const QString& name) const { return findItem(window->contentItem(), name); }

  // Clicks the button with the mouse. False when there is no such button.
  bool click(const QString& symbol) const {
    QQuickItem* target = button(symbol);
    if (!target) return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(target));
    return true;
  }
  // Clicks the button and waits until the sheet rests open.
  bool openAndWait(const QString& symbol, const QString& sheetName) const {
    return click(symbol) && waitUntilSheetRests(sheet(sheetName), true);
  }

  // Whether the pill holds a toast, and the text the toast shows.
  bool toastShown() const { return model() && model()->hasToast(); }
  QString toastText() const { return textOf(findItem(pill, "controlPillToastText")); }
  // Whether any of the toast is drawn (it fades in and out).
  bool toastVisible() const {
    QQuickItem* toast = findItem(pill, "controlPillToast");
    return toast && toast->isVisible() && toast->opacity() > 0;
  }

  // Types `text` (ASCII) key by key into the open share sheet's import field.
  void typeIntoImportField(const QString& text) const {
    QQuickItem* field = findItem(sheet("pillShareSheet"), "importField");
    if (field) field->forceActiveFocus();
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
  }

  QQuickWindow* window;
  QQuickItem* pill;
};

}  // namespace nimbrel::testing
