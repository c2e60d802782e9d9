// The expedition scene's frame loop. ExpeditionScene.qml declares the scene; the coordinator
// steps it. The render thread only posts one task per frame carrying the renderer's time; on
// the main thread that task works out the step, steps the store and the rock debris, and copies
// the simulation onto the scene: the rope links' instance table, the crate's pose and the cloud
// sea's drift, plus a debris burst for each new rockfall. The debris controller and its opening
// burst are made once the coordinator has its store and scene.
//   SceneCoordinator {
//       store: root.store; view: scene
//       ropeLinks: scene.ropeLinks; crate: scene.crate; cloudSea: scene.cloudSea
//   }
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuick3DObject>
#include <QQuickItem>
#include <cstdint>
#include <memory>

#include "cragline_store.h"
#include "scene/rope_link_instancing.h"
#include "scene_math/frame_clock.h"

namespace nimbrel {
class VoronoiFractureController;
}

namespace cragline {

class CraglineSceneCoordinator : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(SceneCoordinator)
  // The expedition to step and show; set once.
  Q_PROPERTY(cragline::CraglineStore* store READ store WRITE setStore NOTIFY storeChanged)
  // The View3D showing the scene: the debris joins its scene root and its window's frames
  // drive the loop; set once.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  // The two ropes' links, the node the crate hangs in and the cloud sea's node; set once.
  Q_PROPERTY(
      cragline::RopeLinkInstancing* ropeLinks READ ropeLinks WRITE setRopeLinks NOTIFY ropeLinksChanged)
  Q_PROPERTY(QQuick3DObject* crate READ crate WRITE setCrate NOTIFY crateChanged)
  Q_PROPERTY(QQuick3DObject* cloudSea READ cloudSea WRITE setCloudSea NOTIFY cloudSeaChanged)
  // When false the renderer's frames no longer step the world (tests drive advanceFrame).
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  // True once everything above is in and the debris has its opening burst.
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(int frameCount READ frameCount NOTIFY frameAdvanced)

 public:
  explicit CraglineSceneCoordinator(QObject* parent = nullptr);
  ~CraglineSceneCoordinator() override;

  CraglineStore* store() const { return store_; }
  void setStore(CraglineStore* store);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  RopeLinkInstancing* ropeLinks() const { return ropeLinks_; }
  void setRopeLinks(RopeLinkInstancing* links);
  QQuick3DObject* crate() const { return crate_; }
  void setCrate(QQuick3DObject* crate);
  QQuick3DObject* cloudSea() const { return cloudSea_; }
  void setCloudSea(QQuick3DObject* cloudSea);
  bool running() const { return running_; }
  void setRunning(bool running);
  bool ready() const { return ready_; }
  int frameCount() const { return frameCount_; }

  // One frame task: step by the renderer time (seconds), then sync. Main thread only.
  Q_INVOKABLE void advanceFrame(double rendererTime);
  // Copies the store's state onto the scene.
  void syncVisuals();

  // Read access for tests and benchmarks.
  const FrameClock& clock() const { return clock_; }
  QQuick3DObject* debrisRootNode() const;
  const nimbrel::VoronoiFractureController* fracture() const { return fracture_.get(); }
  std::int64_t lastRockfallCount() const { return lastRockfallCount_; }
  int debrisShardCount() const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void storeChanged();
  void viewChanged();
  void ropeLinksChanged();
  void crateChanged();
  void cloudSeaChanged();
  void runningChanged();
  void readyChanged();
  void frameAdvanced(int frameCount);

 private:
  void startIfReady();
  void attachToWindow();
  void onRendererFrame();  // render thread

  QPointer<CraglineStore> store_;
  QPointer<QQuickItem> view_;
  QPointer<RopeLinkInstancing> ropeLinks_;
  QPointer<QQuick3DObject> crate_;
  QPointer<QQuick3DObject> cloudSea_;
  // The nodes' position and Euler rotation (degrees), written every frame.
  QMetaProperty cratePosition_;
  QMetaProperty crateRotation_;
  QMetaProperty cloudSeaPosition_;
  bool running_ = true;
  bool ready_ = false;
  bool complete_ = false;

  std::unique_ptr<nimbrel::VoronoiFractureController> fracture_;
  std::int64_t lastRockfallCount_ = 0;
  FrameClock clock_;
  int frameCount_ = 0;
  QMetaObject::Connection frameConnection_;
};

}  // namespace cragline
