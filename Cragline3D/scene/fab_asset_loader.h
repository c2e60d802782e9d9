// Optional glTF assets that can replace the code-built cliff, climbers and crate. An asset
// named N is FabAssets/N.glb beside the executable, else N.glb beside the executable, else
// FabAssets/N.glb in the source tree (development builds). A missing or unreadable file
// simply gives no node.
#pragma once

#include <QString>
#include <functional>

class QQuick3DNode;

namespace cragline {

// The first existing file for the asset name, or an empty string.
QString findFabAsset(const QString& name);

// Fills `container` with the named asset when its file exists and loads; otherwise (a missing
// file, or a load that fails now or later) with what `buildSubstitute` puts into it.
void loadFabAssetOr(QQuick3DNode* container, const QString& name,
                    const std::function<void(QQuick3DNode*)>& buildSubstitute);

// The same for a given file: an empty `path`, a missing file or one that does not load as a
// scene gives the substitute.
void loadFabAssetFileOr(QQuick3DNode* container, const QString& path,
                        const std::function<void(QQuick3DNode*)>& buildSubstitute);

}  // namespace cragline
