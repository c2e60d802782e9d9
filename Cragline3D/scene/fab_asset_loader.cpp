/*
 * Finds a named .glb file and loads it at run time under a container node, or has the caller's
 * builder fill that node. The name lookup hands its path to the file-based loader, where an empty
 * path, a missing file and a failed load all end in the same builder call.
 */
#include "scene/fab_asset_loader.h"

#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3DAssetUtils/private/qquick3druntimeloader_p.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "scene/scene_parts.h"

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

void loadFabAssetOr(QQuick3DNode* container, const QString& name,
                    const std::function<void(QQuick3DNode*)>& buildSubstitute) {
  loadFabAssetFileOr(container, findFabAsset(name), buildSubstitute);
}

void loadFabAssetFileOr(QQuick3DNode* container, const QString& path,
                        const std::function<void(QQuick3DNode*)>& buildSubstitute) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    buildSubstitute(container);
    return;
  }
  auto* loader = new QQuick3DRuntimeLoader;
  adopt(container, loader);
  loader->setSource(QUrl::fromLocalFile(path));
  // In the late case this runs inside the loader's own signal, so deletion is deferred; clearing
  // the parent item removes it from the scene before the substitute goes in.
  auto fallBack = [loader, container, buildSubstitute] {
    loader->deleteLater();
    loader->setParentItem(nullptr);
    buildSubstitute(container);
  };
  // The load may already have ended when setSource() returns, so the status is read before waiting
  // for a signal.
  if (loader->status() == QQuick3DRuntimeLoader::Status::Error) {
    fallBack();
  } else if (loader->status() != QQuick3DRuntimeLoader::Status::Success) {
    // With container as context, the connection ends when container is destroyed.
    QObject::connect(loader, &QQuick3DRuntimeLoader::statusChanged, container, [loader, fallBack] {
      if (loader->status() == QQuick3DRuntimeLoader::Status::Error) fallBack();
    });
  }
}

}  // namespace cragline
