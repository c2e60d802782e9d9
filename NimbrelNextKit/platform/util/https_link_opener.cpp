/*
 * acceptedUrl is the one gate: isOpenable and open both use it, so a link is judged the same way
 * when offered and when opened, and the launcher gets the parsed URL, not the text.
 */
#include "platform/util/https_link_opener.h"

#include <QDesktopServices>
#include <optional>
#include <utility>

namespace nimbrel::HttpsLinkOpener {

namespace {

Launcher& launcher() {
  static Launcher current = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return current;
}

}  // namespace

std::optional<QUrl> acceptedUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  // QUrl lower-cases the scheme, so "HTTPS://" is accepted as https.
  if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    return std::nullopt;
  }
  return url;
}

bool isOpenable(const QString& text) {
  return acceptedUrl(text).has_value();
}

bool open(const QString& text) {
  const auto url = acceptedUrl(text);
  // setLauncher may have installed an empty function, and calling one would throw.
  if (!url || !launcher()) return false;
  return launcher()(*url);
}

Launcher setLauncher(Launcher replacement) {
  return std::exchange(launcher(), std::move(replacement));
}

}  // namespace nimbrel::HttpsLinkOpener
