// Optional glTF assets that can replace the code-built cliff, climbers and crate. An asset
// named N is FabAssets/N.glb beside the executable, else N.glb beside the executable, else
// ../share/cragline3d/FabAssets/N.glb from it (an installed game), else FabAssets/N.glb in the
// source tree (a game run from its build folder). FabAssetSlot.qml shows the asset when its file
// exists and loads, and its code-built substitute otherwise.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>

namespace cragline {

// The first existing file for the asset name, or an empty string. Names that could reach
// outside the asset folders (a slash, a backslash, a leading dot) find nothing.
QString findFabAsset(const QString& name);

// The lookup for QML: FabAssets.url("fab_cg_climber_rig") is the asset's file URL, or an empty
// URL when no file exists.
class FabAssets : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit FabAssets(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QUrl url(const QString& name) const;
};

}  // namespace cragline
