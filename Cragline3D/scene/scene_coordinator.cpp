#include "scene/scene_coordinator.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QVector3D>
#include <chrono>
#include <cmath>

#include "core/realism/weathering_material_preset.h"
#include "expedition_pitch.h"
#include "platform/realism/quick3d_object_factory.h"
#include "platform/realism/voronoi_fracture_controller.h"

namespace cragline {

using nimbrel::Vec3f;

namespace {

constexpr float kDegreesPerRadian = 57.295779513f;

// Seconds on a monotonic clock; never 0 on a running system, which the frame clock relies on.
double rendererNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QMetaProperty propertyOf(const QObject* object, const char* name) {
  const QMetaObject* meta = object->metaObject();
  return meta->property(meta->indexOfProperty(name));
}

}  // namespace

CraglineSceneCoordinator::CraglineSceneCoordinator(QObject* parent) : QObject(parent) {}

CraglineSceneCoordinator::~CraglineSceneCoordinator() {
  QObject::disconnect(frameConnection_);
}

void CraglineSceneCoordinator::setStore(CraglineStore* store) {
  if (store == store_ || ready_) return;
  store_ = store;
  emit storeChanged();
  startIfReady();
}

void CraglineSceneCoordinator::setView(QQuickItem* view) {
  if (view == view_ || ready_) return;
  view_ = view;
  emit viewChanged();
  startIfReady();
}

void CraglineSceneCoordinator::setRopeLinks(RopeLinkInstancing* links) {
  if (links == ropeLinks_ || ready_) return;
  ropeLinks_ = links;
  emit ropeLinksChanged();
  startIfReady();
}

void CraglineSceneCoordinator::setCrate(QQuick3DObject* crate) {
  if (crate == crate_ || ready_) return;
  crate_ = crate;
  emit crateChanged();
  startIfReady();
}

void CraglineSceneCoordinator::setCloudSea(QQuick3DObject* cloudSea) {
  if (cloudSea == cloudSea_ || ready_) return;
  cloudSea_ = cloudSea;
  emit cloudSeaChanged();
  startIfReady();
}

void CraglineSceneCoordinator::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  // An idle window renders nothing, so ask for the frame that restarts the loop.
  if (running_ && view_ && view_->window()) view_->window()->update();
  emit runningChanged();
}

void CraglineSceneCoordinator::componentComplete() {
  complete_ = true;
  startIfReady();
}

void CraglineSceneCoordinator::startIfReady() {
  // From QML, wait until every property is in; from C++ (no parser), start as soon as possible.
  if (ready_ || !store_ || !view_ || !ropeLinks_ || !crate_ || !cloudSea_) return;
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) engine = qmlEngine(view_);
  if (!engine || (!complete_ && qmlEngine(this))) return;
  cratePosition_ = propertyOf(crate_, "position");
  crateRotation_ = propertyOf(crate_, "eulerRotation");
  cloudSeaPosition_ = propertyOf(cloudSea_, "position");

  // The debris joins the scene last, then the opening burst.
  fracture_ = std::make_unique<nimbrel::VoronoiFractureController>(*engine);
  nimbrel::quick3d::attach(fracture_->rootNode(), view_->property("scene").value<QQuick3DObject*>());
  fracture_->burstFracture(pitch::kOpeningBurstAt, nimbrel::WeatheringMaterialPreset::pouredConcrete, 5,
                           pitch::kOpeningBurstFloorY);
  ready_ = true;
  syncVisuals();
  attachToWindow();
  connect(view_, &QQuickItem::windowChanged, this, &CraglineSceneCoordinator::attachToWindow);
  emit readyChanged();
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

// One frame: the step from the renderer's time, the store, the debris, then the scene.
void CraglineSceneCoordinator::advanceFrame(double rendererTime) {
  if (!ready_ || !store_) return;
  const float dt = clock_.advance(rendererTime);
  store_->step(dt);
  fracture_->step(dt);
  syncVisuals();
  ++frameCount_;
  emit frameAdvanced(frameCount_);
}

void CraglineSceneCoordinator::syncVisuals() {
  if (!ready_ || !store_ || !ropeLinks_ || !crate_ || !cloudSea_) return;
  const std::vector<Vec3f>& haul = store_->haulRope().nodes();
  ropeLinks_->place(store_->climbingRope().nodes(), haul);

  // The crate hangs below the end of the haul line and sways.
  const float t = store_->simTime();
  if (!haul.empty()) {
    const Vec3f& last = haul.back();
    cratePosition_.write(crate_, QVariant(QVector3D(last.x, last.y - pitch::kCrateHangBelowHaulEnd, last.z)));
    crateRotation_.write(crate_,
                         QVariant(QVector3D(0.0f, 0.18f * std::sin(1.1f * t), 0.12f * std::cos(1.4f * t)) *
                                  kDegreesPerRadian));
  }
  cloudSeaPosition_.write(cloudSea_, QVariant(QVector3D(1.2f * std::sin(0.18f * t), 0.0f, 0.0f)));

  // Only the latest burst is ever visible; several rockfalls between two frames give one.
  const std::int64_t rockfalls = store_->rockfallCounter();
  if (rockfalls != lastRockfallCount_) {
    lastRockfallCount_ = rockfalls;
    fracture_->clear();
    fracture_->burstFracture(pitch::kRockfallBurstAt, nimbrel::WeatheringMaterialPreset::pouredConcrete, 8,
                             pitch::kRockfallFloorY);
  }
}

QQuick3DObject* CraglineSceneCoordinator::debrisRootNode() const {
  return fracture_ ? fracture_->rootNode() : nullptr;
}

int CraglineSceneCoordinator::debrisShardCount() const {
  return fracture_ ? static_cast<int>(fracture_->activeShardCount()) : 0;
}

}  // namespace cragline
