#include "platform/realism/voronoi_fracture_controller.h"

#include <QQmlListReference>
#include <QQuick3DObject>
#include <QVector3D>
#include <array>

#include "platform/realism/chamfered_box_geometry.h"
#include "platform/realism/quick3d_object_factory.h"
#include "platform/realism/scene_kit_realism_quick3d.h"

namespace nimbrel {
namespace {

constexpr float kDegreesPerRadian = 57.29577951308232f;

QVector3D toQt(const Vec3f& v) {
  return {v.x, v.y, v.z};
}
QVector3D toDegrees(const Vec3f& v) {
  return {v.x * kDegreesPerRadian, v.y * kDegreesPerRadian, v.z * kDegreesPerRadian};
}

}  // namespace

VoronoiFractureController::VoronoiFractureController(QQmlEngine& engine) : engine_(engine) {
  root_ = quick3d::createKitObject(engine, QStringLiteral("FractureDebrisRoot"), nullptr,
                                   {{QStringLiteral("objectName"), QString::fromLatin1(kRootName)}});
}

VoronoiFractureController::~VoronoiFractureController() {
  delete root_.data();
}

void VoronoiFractureController::burstFracture(const Vec3f& at, WeatheringMaterialPreset preset,
                                              int chunkCount, float floorY) {
  if (!root_) return;
  // One material per burst, shared by its shards.
  QQuick3DObject* material =
      NimbrelSceneKitRealism::makeWeatheredMaterial(engine_, preset, kMaterialDimension, nullptr);
  const std::size_t first = debris_.burst(at, chunkCount, floorY);
  const std::size_t count = debris_.activeShardCount();
  if (first == count) {
    delete material;
    return;
  }
  // The three box shapes of a burst each get one geometry shared by the shards of that shape.
  std::array<ChamferedBoxGeometry*, 3> shapes{};
  // The burst's shared material and geometries live as long as its shards: they hang off the
  // root as plain QObject children, outside the scene tree, and go with the next clear().
  auto* holder = new QObject(root_);
  holder->setObjectName(QStringLiteral("nmFractureBurstResources"));
  resources_.push_back(holder);
  if (material) material->setParent(holder);
  nodes_.reserve(count);
  for (std::size_t i = first; i < count; ++i) {
    const FractureShard& shard = debris_.shards()[i];
    ChamferedBoxGeometry*& geometry = shapes[(i - first) % 3];
    if (!geometry) {
      geometry = new ChamferedBoxGeometry(toQt(shard.size), VoronoiFractureDebris::kChamferRadius);
      geometry->setParent(holder);
    }
    QQuick3DObject* model =
        quick3d::createKitObject(engine_, QStringLiteral("FractureShard"), nullptr,
                                 {{QStringLiteral("geometry"), QVariant::fromValue(geometry)}});
    if (!model) {
      nodes_.push_back(nullptr);
      continue;
    }
    if (material) QQmlListReference(model, "materials").append(material);
    quick3d::attach(model, root_);
    if (!position_.isValid()) {
      const QMetaObject* meta = model->metaObject();
      position_ = meta->property(meta->indexOfProperty("position"));
      eulerRotation_ = meta->property(meta->indexOfProperty("eulerRotation"));
    }
    nodes_.push_back(model);
    syncNode(i);
  }
}

void VoronoiFractureController::syncNode(std::size_t index) {
  QQuick3DObject* node = nodes_[index].data();
  if (!node) return;
  const FractureShard& shard = debris_.shards()[index];
  position_.write(node, QVariant(toQt(shard.position)));
  eulerRotation_.write(node, QVariant(toDegrees(shard.eulerAngles)));
}

void VoronoiFractureController::step(float dt) {
  debris_.step(dt);
  if (!root_) return;  // the scene that owned the shards is gone
  const std::size_t count = nodes_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (debris_.shards()[i].movedLastStep) syncNode(i);
  }
}

void VoronoiFractureController::clear() {
  for (QQuick3DObject* node : nodes_) {
    if (!node) continue;
    node->setParentItem(nullptr);
    node->deleteLater();
  }
  // Deferred like the shards, so no shard outlives the material it points at.
  for (QObject* holder : resources_) {
    if (holder) holder->deleteLater();
  }
  resources_.clear();
  nodes_.clear();
  debris_.clear();
}

}  // namespace nimbrel
