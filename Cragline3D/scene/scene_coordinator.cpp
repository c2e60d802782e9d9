#include "scene/scene_coordinator.h"

#include <QtQuick3D/private/qquick3ddirectionallight_p.h>
#include <QtQuick3D/private/qquick3dmodel_p.h>
#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dperspectivecamera_p.h>
#include <QtQuick3D/private/qquick3dprincipledmaterial_p.h>
#include <QtQuick3D/private/qquick3dsceneenvironment_p.h>
#include <QtQuick3D/private/qquick3dviewport_p.h>

#include <QQmlEngine>
#include <QQuaternion>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/realism/weathering_material_preset.h"
#include "cragline_store.h"
#include "platform/realism/quick3d_object_factory.h"
#include "platform/realism/scene_kit_realism_quick3d.h"
#include "platform/realism/voronoi_fracture_controller.h"
#include "scene/alpine_cliff.h"
#include "scene/cliff_face_mesh.h"
#include "scene/climber_rig.h"
#include "scene/expedition_crate.h"
#include "scene/fab_asset_loader.h"
#include "scene/mesh_geometry.h"
#include "scene/scene_parts.h"
#include "scene/scene_quality.h"

namespace cragline {

using nimbrel::Vec3f;

namespace {

constexpr float kPi = 3.1415927f;

QVector3D toQt(const Vec3f& v) {
  return {v.x, v.y, v.z};
}

// Seconds on a monotonic clock; never 0 on a running system, which the frame clock relies on.
double rendererNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QQuick3DModel* addShapeModel(QQuick3DNode* parent, QQuick3DGeometry* geometry, QQuick3DMaterial* material,
                             const QVector3D& position, const QVector3D& euler = {}) {
  return makeModel(parent, geometry, material, position, euler);
}

}  // namespace

// The rock debris and the engine its Quick 3D objects come from.
struct CraglineSceneCoordinator::Debris {
  explicit Debris(QQmlEngine& engine) : fracture(engine) {}
  nimbrel::VoronoiFractureController fracture;
};

QQmlEngine& CraglineSceneCoordinator::engine() {
  if (QQmlEngine* owner = qmlEngine(view_)) return *owner;
  // A view made outside QML (benchmarks) still needs an engine to create kit objects.
  if (!ownEngine_) ownEngine_ = std::make_unique<QQmlEngine>();
  return *ownEngine_;
}

void CraglineSceneCoordinator::attachBounceLight(QQuick3DNode* root) {
  nimbrel::NimbrelSceneKitRealism::attachNeuralRadianceBounceLight(
      engine(), root, {4.0f, 6.0f, 6.0f}, {0.95f, 0.76f, 0.54f}, {0.42f, 0.66f, 0.94f}, 190.0);
}

void CraglineSceneCoordinator::buildDebris(QQuick3DNode* root) {
  debris_ = std::make_unique<Debris>(engine());
  nimbrel::quick3d::attach(debris_->fracture.rootNode(), root);
  debris_->fracture.burstFracture({0.4f, 5.1f, 0.95f}, nimbrel::WeatheringMaterialPreset::pouredConcrete, 5,
                                  0.35f);
}

void CraglineSceneCoordinator::stepDebris(float dt) {
  if (debris_) debris_->fracture.step(dt);
}

void CraglineSceneCoordinator::rockfallBurst() {
  if (!debris_) return;
  debris_->fracture.clear();
  debris_->fracture.burstFracture({0.3f, 5.2f, 0.95f}, nimbrel::WeatheringMaterialPreset::pouredConcrete, 8,
                                  -0.4f);
}

int CraglineSceneCoordinator::debrisShardCount() const {
  return debris_ ? static_cast<int>(debris_->fracture.activeShardCount()) : 0;
}

QQuick3DObject* CraglineSceneCoordinator::debrisRootNode() const {
  return debris_ ? debris_->fracture.rootNode() : nullptr;
}

const nimbrel::VoronoiFractureController* CraglineSceneCoordinator::fracture() const {
  return debris_ ? &debris_->fracture : nullptr;
}

CraglineSceneCoordinator::CraglineSceneCoordinator(QObject* parent) : QObject(parent) {}

CraglineSceneCoordinator::~CraglineSceneCoordinator() {
  QObject::disconnect(frameConnection_);
  // Shards and their material live in the scene; the controller goes before the scene does.
  debris_.reset();
}

QQuickItem* CraglineSceneCoordinator::view() const {
  return view_;
}

void CraglineSceneCoordinator::setView(QQuickItem* view) {
  auto* viewport = qobject_cast<QQuick3DViewport*>(view);
  if (viewport == view_ || built_) return;
  view_ = viewport;
  emit viewChanged();
  buildSceneIfReady();
}

QObject* CraglineSceneCoordinator::store() const {
  return store_;
}

void CraglineSceneCoordinator::setStore(QObject* store) {
  auto* typed = qobject_cast<CraglineStore*>(store);
  if (typed == store_ || built_) return;
  store_ = typed;
  emit storeChanged();
  buildSceneIfReady();
}

void CraglineSceneCoordinator::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  // An idle window renders nothing, so ask for the frame that restarts the loop.
  if (running_ && view_ && view_->window()) view_->window()->update();
  emit runningChanged();
}

void CraglineSceneCoordinator::setRenderProfileOverride(const RenderProfile& profile) {
  if (built_) return;
  profile_ = profile;
  profileOverridden_ = true;
}

void CraglineSceneCoordinator::componentComplete() {
  complete_ = true;
  buildSceneIfReady();
}

void CraglineSceneCoordinator::buildSceneIfReady() {
  // From QML, wait until every property is in; from C++ (no parser), build as soon as possible.
  if (built_ || !view_ || !store_) return;
  if (!complete_ && qmlEngine(this)) return;
  if (!profileOverridden_) profile_ = machineRenderProfile();
  buildScene();
  built_ = true;
  attachToWindow();
  connect(view_, &QQuickItem::windowChanged, this, &CraglineSceneCoordinator::attachToWindow);
  emit builtChanged();
}

void CraglineSceneCoordinator::attachToWindow() {
  QObject::disconnect(frameConnection_);
  QQuickWindow* window = view_ ? view_->window() : nullptr;
  if (!window) return;
  // beforeSynchronizing runs on the render thread while the main thread waits for the sync,
  // so this object cannot be destroyed during the callback.
  frameConnection_ = connect(window, &QQuickWindow::beforeSynchronizing, this,
                             &CraglineSceneCoordinator::onRendererFrame, Qt::DirectConnection);
  window->update();
}

void CraglineSceneCoordinator::onRendererFrame() {
  if (!running_) return;
  const double time = rendererNow();
  // One task per frame, never coalesced; it is dropped if this object is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this, time] {
        if (running_) advanceFrame(time);
      },
      Qt::QueuedConnection);
}

void CraglineSceneCoordinator::advanceFrame(double rendererTime) {
  if (!built_ || !store_) return;
  const float dt = clock_.advance(rendererTime);
  store_->step(dt);
  stepDebris(dt);
  syncVisuals();
  ++frameCount_;
  emit frameAdvanced(frameCount_);
}

void CraglineSceneCoordinator::placeLinks(std::span<QQuick3DNode* const> nodes, std::span<LinkPose> poses,
                                          std::span<const Vec3f> points) {
  const std::size_t n = updateRopeLinks(poses, points);
  for (std::size_t i = 0; i < n && i < nodes.size(); ++i) {
    const LinkPose& p = poses[i];
    QQuick3DNode* node = nodes[i];
    node->setPosition(toQt(p.position));
    node->setScale(toQt(p.scale));
    node->setRotation(QQuaternion(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z));
  }
}

void CraglineSceneCoordinator::syncVisuals() {
  if (!built_ || !store_) return;
  placeLinks(mainRopeLinks_, mainPoses_, store_->climbingRope().nodes());
  const std::vector<Vec3f>& haul = store_->haulRope().nodes();
  placeLinks(haulRopeLinks_, haulPoses_, haul);

  const float t = store_->simTime();
  if (!haul.empty()) {
    const Vec3f& last = haul.back();
    crateNode_->setPosition(QVector3D(last.x, last.y - 0.25f, last.z));
    setEulerRadians(crateNode_, QVector3D(0.0f, 0.18f * std::sin(1.1f * t), 0.12f * std::cos(1.4f * t)));
  }
  cloudSeaNode_->setPosition(QVector3D(1.2f * std::sin(0.18f * t), 0.0f, 0.0f));

  const std::int64_t rockfalls = store_->rockfallCounter();
  if (rockfalls != lastRockfallCount_) {
    lastRockfallCount_ = rockfalls;
    rockfallBurst();
  }
}

namespace {
const QVector3D kCameraHome(5.2f, 4.4f, 10.6f);
const QVector3D kCameraTarget(0.1f, 3.0f, 0.2f);
}  // namespace

void CraglineSceneCoordinator::resetCamera() {
  const QVector3D offset = kCameraHome - kCameraTarget;
  cameraDistance_ = offset.length();
  cameraYaw_ = std::atan2(offset.x(), offset.z());
  cameraPitch_ = std::asin(offset.y() / cameraDistance_);
  placeCamera();
}

void CraglineSceneCoordinator::orbitCamera(double dxPixels, double dyPixels) {
  if (!std::isfinite(dxPixels) || !std::isfinite(dyPixels)) return;
  cameraYaw_ -= static_cast<float>(dxPixels) * 0.005f;
  cameraPitch_ = std::clamp(cameraPitch_ + static_cast<float>(dyPixels) * 0.005f, -0.35f, 1.3f);
  placeCamera();
}

void CraglineSceneCoordinator::zoomCamera(double steps) {
  if (!std::isfinite(steps)) return;
  cameraDistance_ = std::clamp(cameraDistance_ * std::pow(0.9f, static_cast<float>(steps)), 3.0f, 40.0f);
  placeCamera();
}

void CraglineSceneCoordinator::placeCamera() {
  if (!camera_) return;
  const QVector3D offset(std::sin(cameraYaw_) * std::cos(cameraPitch_), std::sin(cameraPitch_),
                         std::cos(cameraYaw_) * std::cos(cameraPitch_));
  camera_->setPosition(kCameraTarget + offset * cameraDistance_);
  lookAt(camera_, kCameraTarget);
}

void CraglineSceneCoordinator::buildScene() {
  QQuick3DNode* root = view_->scene();

  // Background and render cost.
  auto* environment = new QQuick3DSceneEnvironment;
  environment->setParent(view_);
  environment->setBackgroundMode(QQuick3DSceneEnvironment::Color);
  environment->setClearColor(QColor::fromRgbF(0.3f, 0.48f, 0.74f, 1.0f));
  environment->setAoStrength(0.0f);
  applyEnvironmentQuality(environment, profile_);
  view_->setEnvironment(environment);

  // Camera.
  auto* camera = new QQuick3DPerspectiveCamera;
  adopt(root, camera);
  camera->setFieldOfView(46.0f);
  camera->setClipNear(0.1f);
  camera->setClipFar(160.0f);
  camera_ = camera;
  resetCamera();
  view_->setCamera(camera);

  // Sun.
  auto* sun = new QQuick3DDirectionalLight;
  adopt(root, sun);
  sun->setColor(QColor::fromRgbF(1.0f, 0.86f, 0.68f, 1.0f));
  sun->setBrightness(sunBrightness(760.0f));
  sun->setCastsShadow(true);
  applySunShadowQuality(sun, profile_, 3.5f);
  sun->setPosition(QVector3D(8.0f, 12.0f, 10.0f));
  lookAt(sun, QVector3D(0.0f, 3.0f, 0.0f));

  // Bounce light.
  attachBounceLight(root);

  // Sky fill: Quick 3D has no hemispheric ambient, so the cool light the open sky pours onto
  // everything from above comes from a soft, shadowless light in the sky colour.
  auto* skyFill = new QQuick3DDirectionalLight;
  adopt(root, skyFill);
  skyFill->setObjectName(QStringLiteral("craglineSkyFill"));
  skyFill->setColor(QColor::fromRgbF(0.42f, 0.66f, 0.94f, 1.0f));
  skyFill->setBrightness(0.5f);
  skyFill->setCastsShadow(false);
  skyFill->setPosition(QVector3D(-2.0f, 12.0f, 6.0f));
  lookAt(skyFill, QVector3D(0.0f, 0.0f, 0.0f));

  // Cliff.
  QQuick3DNode* cliff = makeNode(root, {0.0f, 0.0f, -0.3f});
  loadFabAssetOr(cliff, QStringLiteral("fab_cg_alpine_cliff"),
                 [this](QQuick3DNode* into) { buildCliffSubstitute(into, engine(), profile_.meshDetail); });

  // Climbers: two independent loads of the rig.
  QQuick3DNode* lead = makeNode(root, {0.85f, 3.95f, 0.72f}, {0.0f, kPi, 0.0f});
  loadFabAssetOr(lead, QStringLiteral("fab_cg_climber_rig"), [](QQuick3DNode* into) {
    buildClimberRig(into,
                    {QColor::fromRgbF(0.86f, 0.16f, 0.12f), QColor::fromRgbF(0.2f, 0.22f, 0.26f),
                     QColor::fromRgbF(0.98f, 0.86f, 0.12f), QColor::fromRgbF(0.16f, 0.3f, 0.5f)},
                    leadClimberPose());
  });
  QQuick3DNode* belayer = makeNode(root, {-0.42f, 2.02f, 0.82f}, {0.0f, 2.8415926f, 0.0f});
  loadFabAssetOr(belayer, QStringLiteral("fab_cg_climber_rig"), [](QQuick3DNode* into) {
    buildClimberRig(into,
                    {QColor::fromRgbF(0.1f, 0.46f, 0.78f), QColor::fromRgbF(0.24f, 0.2f, 0.17f),
                     QColor::fromRgbF(0.95f, 0.95f, 0.93f), QColor::fromRgbF(0.7f, 0.3f, 0.1f)},
                    belayerPose());
  });

  // Crate: the node moves with the haul line whether or not anything loads into it.
  crateNode_ = makeNode(root, {0.18f, 1.35f, 1.15f});
  loadFabAssetOr(crateNode_, QStringLiteral("fab_cg_expedition_crate"),
                 [](QQuick3DNode* into) { buildExpeditionCrate(into); });

  // Anchor rings.
  auto* ringMaterial = new QQuick3DPrincipledMaterial;
  ringMaterial->setParent(root);
  ringMaterial->setLighting(QQuick3DPrincipledMaterial::NoLighting);
  ringMaterial->setBaseColor(QColor::fromRgbF(0.14f, 0.96f, 0.84f, 1.0f));
  MeshData torus;
  appendTorus(torus, 0.08f, 0.02f, 40, 14);
  auto* ringGeometry = new MeshGeometry(torus);
  ringGeometry->setParent(root);
  for (const QVector3D& at :
       {QVector3D(0.25f, 3.25f, 0.72f), QVector3D(-0.35f, 2.35f, 0.78f), QVector3D(0.82f, 4.45f, 0.68f)}) {
    addShapeModel(root, ringGeometry, ringMaterial, at, {kPi / 2.0f, 0.0f, 0.0f});
  }

  // Rope links: unit-height cylinders stretched between rope nodes, one glowing material.
  auto* ropeMaterial = new QQuick3DPrincipledMaterial;
  ropeMaterial->setParent(root);
  ropeMaterial->setBaseColor(QColor::fromRgbF(0.98f, 0.76f, 0.14f, 1.0f));
  ropeMaterial->setEmissiveFactor(QVector3D(0.96f, 0.62f, 0.08f) * 0.65f);
  ropeMaterial->setRoughness(0.55f);
  auto linkGeometry = [root](float radius) {
    MeshData cylinder;
    appendCylinder(cylinder, radius, 1.0f, 12);
    auto* geometry = new MeshGeometry(cylinder);
    geometry->setParent(root);
    return geometry;
  };
  QQuick3DGeometry* mainLink = linkGeometry(0.024f);
  for (int i = 0; i < kMainRopeLinks; ++i)
    mainRopeLinks_.push_back(addShapeModel(root, mainLink, ropeMaterial, {}));
  QQuick3DGeometry* haulLink = linkGeometry(0.02f);
  for (int i = 0; i < kHaulRopeLinks; ++i)
    haulRopeLinks_.push_back(addShapeModel(root, haulLink, ropeMaterial, {}));

  // Cloud sea: 16 flattened puffs in three sizes sharing one soft material.
  auto* cloudMaterial = new QQuick3DPrincipledMaterial;
  cloudMaterial->setParent(root);
  cloudMaterial->setBaseColor(QColor::fromRgbF(0.98f, 0.95f, 0.92f, 0.92f));
  cloudMaterial->setRoughness(0.95f);
  cloudMaterial->setAlphaMode(QQuick3DPrincipledMaterial::Blend);
  std::array<QQuick3DGeometry*, 3> puffGeometry{};
  const int puffSegments = scaledSegments(36, profile_.meshDetail, 12);
  for (int k = 0; k < 3; ++k) {
    MeshData sphere;
    appendSphere(sphere, 1.4f + 0.55f * static_cast<float>(k), puffSegments);
    puffGeometry[static_cast<std::size_t>(k)] = new MeshGeometry(sphere);
    puffGeometry[static_cast<std::size_t>(k)]->setParent(root);
  }
  cloudSeaNode_ = new QQuick3DNode;
  cloudSeaNode_->setParent(root);
  for (int i = 0; i < kCloudPuffs; ++i) {
    const auto fi = static_cast<float>(i);
    const QVector3D at(static_cast<float>(i % 6) * 3.4f - 8.5f, 0.35f * std::sin(0.42f * fi) - 0.55f,
                       static_cast<float>(i / 6) * 4.5f - 3.5f);
    QQuick3DModel* puff =
        addShapeModel(cloudSeaNode_, puffGeometry[static_cast<std::size_t>(i % 3)], cloudMaterial, at);
    puff->setScale(QVector3D(2.2f, 0.52f, 1.5f));
    puff->setCastsShadows(false);
  }
  cloudSeaNode_->setParentItem(root);

  // Debris: the controller's root, then the opening burst.
  buildDebris(root);

  syncVisuals();
}

}  // namespace cragline
