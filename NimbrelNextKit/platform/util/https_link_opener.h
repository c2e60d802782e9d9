// Opens web links (store pages, portal previews) in the user's browser. Only https URLs with a
// host are ever handed on; anything else (http, file, custom schemes, malformed text) is refused
// without a word to the user, so a link from a table or a server can never start a local program
// or leave the encrypted web.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace nimbrel::HttpsLinkOpener {

// Hands an accepted URL to the desktop; returns whether the desktop took it.
using Launcher = std::function<bool(const QUrl&)>;

// The URL `text` names when it may be opened: absolute https with a host, strictly parsed.
// Nothing otherwise.
std::optional<QUrl> acceptedUrl(const QString& text);
bool isOpenable(const QString& text);

// Opens `text` through the launcher when it is accepted. False when refused or when the desktop
// could not open it.
bool open(const QString& text);

// Replaces the launcher (QDesktopServices::openUrl by default) and returns the previous one, so
// a test can see what would have been opened without starting a browser. Main thread only.
Launcher setLauncher(Launcher launcher);

}  // namespace nimbrel::HttpsLinkOpener
