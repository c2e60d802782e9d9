#include "scene/fab_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cragline {

QString findFabAsset(const QString& name) {
  // Asset names are fixed by the scene; anything that could walk out of the folders is refused.
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) return {};
  const QString file = name + QStringLiteral(".glb");
  const QDir appDir(QCoreApplication::applicationDirPath());
  QStringList candidates{appDir.filePath(QStringLiteral("FabAssets/") + file), appDir.filePath(file)};
#ifdef CRAGLINE_SOURCE_FAB_ASSETS
  candidates << QDir(QStringLiteral(CRAGLINE_SOURCE_FAB_ASSETS)).filePath(file);
#endif
  for (const QString& path : candidates) {
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

QUrl FabAssets::url(const QString& name) const {
  const QString path = findFabAsset(name);
  return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

}  // namespace cragline
