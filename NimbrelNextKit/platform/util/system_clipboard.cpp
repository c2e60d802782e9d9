/*
 * Both functions first check the kind of application object, because the cast gives null for a
 * missing one and for a plain QCoreApplication, neither of which has a clipboard.
 */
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

QString systemClipboardText(bool selection) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QClipboard* clipboard = QGuiApplication::clipboard();
  // An unsupported selection gives empty text instead of falling back to the clipboard.
  if (!clipboard || (selection && !clipboard->supportsSelection())) return {};
  return clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
}

}  // namespace nimbrel
