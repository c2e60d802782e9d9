// Rock debris on Qt Quick 3D: each burst spawns a ring of chamfered-box shards under one root
// node, all sharing one weathered material, and every step copies the debris simulation's
// poses onto the shard models. The root and the shards are the kit module's FractureDebrisRoot
// and FractureShard components, the material a WeatheredMaterial. Use on the GUI thread.
//
//   VoronoiFractureController fracture(*qmlEngine(view3D));
//   quick3d::attach(fracture.rootNode(), sceneRoot);   // the owner puts the root in its scene
//   fracture.burstFracture({0.4f, 5.1f, 0.95f}, WeatheringMaterialPreset::pouredConcrete, 5, 0.35f);
//   fracture.step(dt);                                  // every frame
#pragma once

#include <QMetaProperty>
#include <QPointer>
#include <QQuick3DObject>
#include <vector>

#include "core/physics/voronoi_fracture_debris.h"
#include "core/realism/weathering_material_preset.h"

class QQmlEngine;

namespace nimbrel {

class VoronoiFractureController {
 public:
  static constexpr char kRootName[] = "nmVoronoiFractureRoot";
  static constexpr int kMaterialDimension = 64;

  // Creates the root node; the owner parents it into its scene.
  explicit VoronoiFractureController(QQmlEngine& engine);
  ~VoronoiFractureController();
  VoronoiFractureController(const VoronoiFractureController&) = delete;
  VoronoiFractureController& operator=(const VoronoiFractureController&) = delete;

  QQuick3DObject* rootNode() const { return root_; }

  // Adds chunkCount shards around `at` (root-node coordinates); earlier shards remain.
  void burstFracture(const Vec3f& at, WeatheringMaterialPreset preset, int chunkCount, float floorY);
  // Advances the debris and moves the shards that moved. Allocates nothing.
  void step(float dt);
  // Takes the shards this controller spawned out of the scene and forgets them. Nodes that
  // others put under the root stay: they belong to whoever made them.
  void clear();

  std::size_t activeShardCount() const { return debris_.activeShardCount(); }
  const VoronoiFractureDebris& debris() const { return debris_; }
  QQuick3DObject* shardNode(std::size_t index) const {
    return index < nodes_.size() ? nodes_[index] : nullptr;
  }

 private:
  void syncNode(std::size_t index);

  QQmlEngine& engine_;
  QPointer<QQuick3DObject> root_;
  VoronoiFractureDebris debris_;
  // One entry per shard, null when its model could not be made or has been deleted since.
  std::vector<QPointer<QQuick3DObject>> nodes_;
  std::vector<QPointer<QObject>> resources_;
  QMetaProperty position_;
  QMetaProperty eulerRotation_;
};

}  // namespace nimbrel
