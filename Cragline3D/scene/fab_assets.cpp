#include "scene/fab_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cragline {

QString findFabAsset(const QString& name) {
  // Asset names are fixed by the scene; anything that could walk out of the folders is refused.
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) return {};
  const QString file = name + QStringLiteral(".glb");
  const QString appDir = QCoreApplication::applicationDirPath();
  QStringList candidates{appDir + QStringLiteral("/FabAssets/") + file, appDir + u'/' + file,
                         appDir + QStringLiteral("/../share/cragline3d/FabAssets/") + file};
#ifdef CRAGLINE_SOURCE_FAB_ASSETS
  // A game run from its build folder also reads the source tree's assets; an installed one never.
  if (QFileInfo(appDir) == QFileInfo(QStringLiteral(CRAGLINE_BUILD_BIN_DIR)))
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
