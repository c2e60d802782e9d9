// The root view in a real 960 x 680 window with a muted store: finding items by objectName,
// reading their texts, clicking them, and grabbing the window.
#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "cragline_store.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"

namespace cragline::testing {

// Builds the root view in a window of its own for each test and lets tests reach its items by
// objectName, without knowing the item tree. SetUp must succeed before the helpers are of use,
// since they work on the window and root item it stores. Lookups go through item(), and input is
// sent to the window, which passes it on to the item concerned.
class RootView : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    foley_.setMuted(true);
    store_.setFoleyPlayer(&foley_);
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_);
    component.setData(R"(
      import QtQuick
      import QtQuick.Window
      import Cragline3D
      Window {
        property alias root: root
        width: 960; height: 680; color: "black"
        CraglineRootView { id: root; anchors.fill: parent }
      })",
                      QUrl(QStringLiteral("memory:/hud.qml")));
    // Imports may still be loading after setData; this waits at most about 4 s (200 times 20 ms),
    // and the assertion after create() reports a failure.
    for (int i = 0; i < 200 && component.isLoading(); ++i) QTest::qWait(20);
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window_) << component.errorString().toStdString();
    root_ = window_->property("root").value<QQuickItem*>();
    ASSERT_TRUE(root_);
    root_->setProperty("store", QVariant::fromValue(static_cast<QObject*>(&store_)));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The window passes keys to the item with active focus, so without this the key tests would
    // not reach the root view.
    root_->forceActiveFocus();
  }

  QQuickItem* item(const char* name) const {
    return root_->findChild<QQuickItem*>(QString::fromLatin1(name));
  }
  QString text(const char* name) const {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }
  // A missing button gives "<missing>", a button without a title item an empty string.
  QString buttonTitle(const char* name) const {
    QQuickItem* button = item(name);
    if (!button) return QStringLiteral("<missing>");
    auto* title = button->findChild<QQuickItem*>(QStringLiteral("title"));
    return title ? title->property("text").toString() : QString();
  }
  bool highlighted(const char* name) const {
    return item(name) && item(name)->property("highlighted").toBool();
  }
  void click(const char* name) {
    QQuickItem* i = item(name);
    // This leaves only click(); the calling test runs on, with the failure recorded.
    ASSERT_TRUE(i) << name;
    const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // Sends one key event straight to the window, as the platform would, with its own timestamp.
  bool sendKey(QEvent::Type type, Qt::Key key, const QString& text, quint64 timestamp) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(window_.get(), &event);
    return event.isAccepted();
  }

  // Members are destroyed in reverse order, so this order matters: the window goes first, then the
  // engine, then the store, and last the player the store was given.
  nimbrel::NimbrelSoundFab3Foley foley_{nimbrel::FoleySink::memory()};
  CraglineStore store_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* root_ = nullptr;
};

}  // namespace cragline::testing
