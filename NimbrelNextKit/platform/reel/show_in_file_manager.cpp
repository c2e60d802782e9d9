/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder
 * instead when the session bus is not connected or the call returns an error.
 */
#include "platform/reel/show_in_file_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace nimbrel {

namespace {

void openFolder(const QString& localFile) {
  // absolutePath drops the last component, so /a/b.txt opens /a.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(localFile).absolutePath()));
}

}  // namespace

void showInFileManager(const QString& localFile) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder(localFile);
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(localFile).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  // The lambda keeps its own copy of the path, because the caller's string may be gone when the
  // reply arrives.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [localFile](QDBusPendingCallWatcher* w) {
    if (QDBusPendingReply<>(*w).isError()) openFolder(localFile);
    w->deleteLater();
  });
}

}  // namespace nimbrel
