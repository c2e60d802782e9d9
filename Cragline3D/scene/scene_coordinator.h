// The expedition scene's coordinator: builds the summit pitch once inside a View3D (camera,
// sun, bounce light, cliff, climbers, crate, anchor rings, the two glowing ropes, the cloud
// sea and the rock debris) and runs the frame loop. The render thread only posts one task per
// frame carrying the renderer's time; on the main thread that task works out the step, steps
// the store and the debris and copies the simulation onto the scene nodes.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene/frame_clock.h"
#include "scene/render_profile.h"
#include "scene/rope_link_math.h"

class QQuickItem;
class QQmlEngine;
class QQuick3DNode;
class QQuick3DObject;

namespace nimbrel {
class VoronoiFractureController;
}
class QQuick3DViewport;

namespace cragline {

class CraglineStore;

class CraglineSceneCoordinator : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(SceneCoordinator)
  // The View3D to build into; set once.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  // The expedition store (a CraglineStore) to step and show; set once.
  Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
  // When false the renderer's frames no longer step the world (tests drive advanceFrame).
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool built READ built NOTIFY builtChanged)
  Q_PROPERTY(QString renderProfile READ renderProfileName NOTIFY builtChanged)
  Q_PROPERTY(int frameCount READ frameCount NOTIFY frameAdvanced)
  // Fraction of the window's resolution the View3D renders at (below 1 on software renderers).
  Q_PROPERTY(double renderScale READ renderScale NOTIFY builtChanged)

 public:
  static constexpr int kMainRopeLinks = 13;
  static constexpr int kHaulRopeLinks = 9;
  static constexpr int kCloudPuffs = 16;

  explicit CraglineSceneCoordinator(QObject* parent = nullptr);
  ~CraglineSceneCoordinator() override;

  QQuickItem* view() const;
  void setView(QQuickItem* view);
  QObject* store() const;
  void setStore(QObject* store);
  bool running() const { return running_; }
  void setRunning(bool running);
  bool built() const { return built_; }
  QString renderProfileName() const { return QString::fromStdString(profile_.name); }
  int frameCount() const { return frameCount_; }
  double renderScale() const { return built_ ? profile_.renderScale : 1.0; }

  // The render cost settings to build with; by default the one detected for this machine.
  // Only effective before the scene is built.
  void setRenderProfileOverride(const RenderProfile& profile);

  // One frame task: step by the renderer time (seconds), then sync. Main thread only.
  Q_INVOKABLE void advanceFrame(double rendererTime);
  // Copies the store's state onto the scene nodes.
  void syncVisuals();

  // Looking around: orbit the camera about the pitch by a pointer drag in pixels, move it
  // closer or further by wheel steps, or put it back where the scene starts.
  Q_INVOKABLE void orbitCamera(double dxPixels, double dyPixels);
  Q_INVOKABLE void zoomCamera(double steps);
  Q_INVOKABLE void resetCamera();

  // Read access for tests and benchmarks.
  const FrameClock& clock() const { return clock_; }
  QQuick3DNode* crateNode() const { return crateNode_; }
  QQuick3DNode* cloudSeaNode() const { return cloudSeaNode_; }
  QQuick3DObject* debrisRootNode() const;
  const nimbrel::VoronoiFractureController* fracture() const;
  std::span<QQuick3DNode* const> mainRopeLinks() const { return mainRopeLinks_; }
  std::span<QQuick3DNode* const> haulRopeLinks() const { return haulRopeLinks_; }
  std::int64_t lastRockfallCount() const { return lastRockfallCount_; }
  int debrisShardCount() const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void viewChanged();
  void storeChanged();
  void runningChanged();
  void builtChanged();
  void frameAdvanced(int frameCount);

 private:
  void buildSceneIfReady();
  void buildScene();
  void attachToWindow();
  void attachBounceLight(QQuick3DNode* root);
  void buildDebris(QQuick3DNode* root);
  void stepDebris(float dt);
  void rockfallBurst();
  void onRendererFrame();  // render thread
  void placeLinks(std::span<QQuick3DNode* const> nodes, std::span<LinkPose> poses,
                  std::span<const nimbrel::Vec3f> points);

  QPointer<QQuick3DViewport> view_;
  QPointer<CraglineStore> store_;
  bool running_ = true;
  bool built_ = false;
  bool complete_ = false;
  bool profileOverridden_ = false;
  RenderProfile profile_ = qualityProfile();

  void placeCamera();

  QQuick3DNode* camera_ = nullptr;
  float cameraYaw_ = 0.0f;
  float cameraPitch_ = 0.0f;
  float cameraDistance_ = 0.0f;
  QQuick3DNode* cloudSeaNode_ = nullptr;
  QQuick3DNode* crateNode_ = nullptr;
  std::vector<QQuick3DNode*> mainRopeLinks_;
  std::vector<QQuick3DNode*> haulRopeLinks_;
  std::array<LinkPose, kMainRopeLinks> mainPoses_{};
  std::array<LinkPose, kHaulRopeLinks> haulPoses_{};
  std::int64_t lastRockfallCount_ = 0;
  FrameClock clock_;
  int frameCount_ = 0;
  QMetaObject::Connection frameConnection_;
  QQmlEngine& engine();

  struct Debris;
  std::unique_ptr<Debris> debris_;
  std::unique_ptr<QQmlEngine> ownEngine_;
};

}  // namespace cragline
