#include "platform/util/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace nimbrel {

bool copyToSystemClipboard(const QString& text) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
  return true;
}

}  // namespace nimbrel
