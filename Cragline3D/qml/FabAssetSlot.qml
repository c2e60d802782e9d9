// A place in the scene for one of the optional glTF assets: the asset named `asset` from the
// FabAssets folder when its file exists and loads, otherwise what `substitute` builds. A file
// that fails to load (now or later) is dropped and the substitute takes its place.
//   FabAssetSlot { asset: "fab_cg_climber_rig"; substitute: Component { ClimberRig {} } }
import QtQuick
import QtQuick3D
import QtQuick3D.AssetUtils
import Cragline3D

Node {
    id: slot

    // The asset's name (the file is <name>.glb).
    property string asset
    // The file to load; by default the asset's file, if one exists.
    property url source: asset.length > 0 ? FabAssets.url(asset) : ""
    property Component substitute
    // True when the file exists but could not be loaded.
    property bool failed: false

    readonly property bool showsAsset: source.toString().length > 0 && !failed

    onSourceChanged: failed = false

    Loader3D {
        id: assetLoader
        active: slot.showsAsset
        sourceComponent: RuntimeLoader {
            source: slot.source
            onStatusChanged: assetLoader.check()
        }
        onLoaded: check()
        function check() {
            if (item && item.status === RuntimeLoader.Error)
                Qt.callLater(() => { slot.failed = true })
        }
    }
    Loader3D {
        active: !slot.showsAsset
        sourceComponent: slot.substitute
    }
}
