// Sharing text the way Linux desktops do: it goes to the clipboard (Ctrl+V) and, where the
// windowing system has one, to the primary selection (middle click) too.
#pragma once

#include <QString>

namespace nimbrel {

// Needs a running QGuiApplication; returns false without one (nothing is copied then).
bool copyToSystemClipboard(const QString& text);

// The text on the clipboard, or in the primary selection with `selection` (empty where the
// windowing system has none, or without a QGuiApplication).
QString systemClipboardText(bool selection = false);

}  // namespace nimbrel
