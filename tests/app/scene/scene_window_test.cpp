#include <gtest/gtest.h>

#include <QQmlListReference>
#include <QQuaternion>
#include <cmath>

#include "platform/realism/voronoi_fracture_controller.h"
#include "scene/cloud_sea_instancing.h"
#include "scene/rope_link_instancing.h"
#include "scene_window_fixture.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace cragline {
namespace {

using testing::SceneWindow;

QVector3D toQt(const nimbrel::Vec3f& v) {
  return {v.x, v.y, v.z};
}

QVector3D vec3(const QQuick3DObject* node, const char* property) {
  return node->property(property).value<QVector3D>();
}

// The instanced model drawing `instancing` among the scene root's children.
QQuick3DObject* modelDrawing(const QQuick3DObject* root, const QObject* instancing) {
  for (QQuick3DObject* child : root->childItems()) {
    if (child->property("instancing").value<QObject*>() == instancing) return child;
    if (QQuick3DObject* found = modelDrawing(child, instancing)) return found;
  }
  return nullptr;
}

int instanceCount(QQuick3DInstancing* instancing) {
  int count = 0;
  instancing->instanceBuffer(&count);
  return count;
}

void expectNear(const QVector3D& a, const QVector3D& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x(), b.x(), tol);
  EXPECT_NEAR(a.y(), b.y(), tol);
  EXPECT_NEAR(a.z(), b.z(), tol);
}

// Best match to `want` among the pixels of a small square around `at`.
int closestDistance(const QImage& image, QPoint at, QColor want, int radius = 3) {
  int best = 1 << 30;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (!image.rect().contains(p)) continue;
      const QColor c = image.pixelColor(p);
      best = std::min(best, std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                                std::abs(c.blue() - want.blue()));
    }
  }
  return best;
}

class SceneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene.open()); }
  SceneWindow scene;
};

TEST_F(SceneWindowTest, BuildsTheSceneContentWithSharedMaterials) {
  CraglineSceneCoordinator& c = *scene.coordinator;
  // The 13 climbing-rope and 9 haul-rope links are the instances of one model with one material.
  RopeLinkInstancing* links = c.ropeLinks();
  ASSERT_TRUE(links);
  EXPECT_EQ(RopeLinkInstancing::kClimbingLinks, 13);
  EXPECT_EQ(RopeLinkInstancing::kHaulLinks, 9);
  EXPECT_EQ(instanceCount(links), 22);
  QQuick3DObject* ropeModel = modelDrawing(scene.sceneRoot(), links);
  ASSERT_TRUE(ropeModel);
  EXPECT_EQ(QQmlListReference(ropeModel, "materials").count(), 1);
  // The 16 cloud puffs likewise, under the cloud sea's node.
  ASSERT_EQ(c.cloudSea()->childItems().size(), 1);
  QQuick3DObject* puffs = c.cloudSea()->childItems().front();
  auto* cloudInstancing = puffs->property("instancing").value<QQuick3DInstancing*>();
  ASSERT_TRUE(qobject_cast<CloudSeaInstancing*>(cloudInstancing));
  EXPECT_EQ(instanceCount(cloudInstancing), 16);
  EXPECT_EQ(QQmlListReference(puffs, "materials").count(), 1);
  // One bounce light, the debris root, and the opening burst of five shards.
  QQuick3DObject* root = scene.sceneRoot();
  int bounce = 0;
  for (QQuick3DObject* child : root->childItems())
    bounce += child->objectName() == "nmNeuralBounceGI" ? 1 : 0;
  EXPECT_EQ(bounce, 1);
  ASSERT_TRUE(c.debrisRootNode());
  EXPECT_EQ(c.debrisRootNode()->objectName(), "nmVoronoiFractureRoot");
  EXPECT_EQ(c.debrisRootNode()->parentItem(), root);
  EXPECT_EQ(c.debrisShardCount(), 5);
}

TEST_F(SceneWindowTest, FrameStepFollowsTheRendererTime) {
  CraglineStore& store = *scene.store;
  const float* age = &scene.coordinator->fracture()->debris().shards().front().age;
  struct Frame {
    double time;
    float dt;
  };
  // First frame 1/60 whatever the time; 10 ms later 0.01; 0.2 s later clamped to 0.033.
  for (const Frame f : {Frame{5000.0, 1.0f / 60.0f}, Frame{5000.01, 0.01f}, Frame{5000.21, 0.033f}}) {
    SCOPED_TRACE(f.time);
    const float simBefore = store.simTime();
    const float ageBefore = *age;
    scene.coordinator->advanceFrame(f.time);
    EXPECT_NEAR(store.simTime() - simBefore, f.dt, 1e-5f);
    EXPECT_NEAR(*age - ageBefore, f.dt, 1e-6f);
  }
  EXPECT_EQ(scene.coordinator->frameCount(), 3);
}

TEST_F(SceneWindowTest, SyncCopiesRopesCrateAndCloudsOntoTheNodes) {
  scene.frames(5);
  const auto& climbing = scene.store->climbingRope().nodes();
  const auto& haul = scene.store->haulRope().nodes();
  ASSERT_EQ(climbing.size(), 14u);
  RopeLinkInstancing& links = *scene.coordinator->ropeLinks();
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    const auto n = static_cast<std::size_t>(i);
    expectNear(links.instancePosition(i), toQt((climbing[n] + climbing[n + 1]) / 2.0f));
    EXPECT_NEAR(links.instanceScale(i).y(), std::max(nimbrel::length(climbing[n + 1] - climbing[n]), 0.01f),
                1e-5f);
    // The link's axis runs along the rope segment.
    const QVector3D axis = links.instanceRotation(i).rotatedVector(QVector3D(0, 1, 0));
    expectNear(axis, toQt((climbing[n + 1] - climbing[n]) / nimbrel::length(climbing[n + 1] - climbing[n])),
               1e-4f);
  }
  const float t = scene.store->simTime();
  expectNear(vec3(scene.coordinator->crate(), "position"), toQt(haul.back()) - QVector3D(0, 0.25f, 0));
  expectNear(vec3(scene.coordinator->crate(), "eulerRotation"),
             QVector3D(0, 0.18f * std::sin(1.1f * t), 0.12f * std::cos(1.4f * t)) * 57.29578f, 1e-3f);
  expectNear(vec3(scene.coordinator->cloudSea(), "position"), QVector3D(1.2f * std::sin(0.18f * t), 0, 0));
}

TEST_F(SceneWindowTest, ScreenshotShowsRopeCloudsAndSky) {
  scene.frames(30);
  const QImage image = scene.grab();
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.size(), QSize(960, 680));
  // Sky: the scene background (0.3, 0.48, 0.74) in the top-left corner.
  EXPECT_LE(closestDistance(image, {12, 12}, QColor::fromRgbF(0.3f, 0.48f, 0.74f), 0), 9);
  // Rope: the glowing amber links, at the middle of each rope.
  RopeLinkInstancing& links = *scene.coordinator->ropeLinks();
  for (int link : {6, RopeLinkInstancing::kClimbingLinks + 3}) {
    const QPoint at = scene.project(links.instancePosition(link));
    SCOPED_TRACE(::testing::Message() << "rope pixel " << at.x() << "," << at.y());
    bool amber = false;
    for (int dy = -2; dy <= 2 && !amber; ++dy) {
      for (int dx = -2; dx <= 2 && !amber; ++dx) {
        const QColor c = image.pixelColor(at + QPoint(dx, dy));
        amber =
            c.red() > 200 && c.green() > 130 && c.blue() < 120 && c.red() > c.green() && c.green() > c.blue();
      }
    }
    EXPECT_TRUE(amber);
  }
  // Clouds: pale, nearly neutral puffs below the pitch. Some puffs sit behind the cliff or
  // outside the frame; most of those on screen must show cloud colour at their tops.
  int onScreen = 0, cloudy = 0;
  const QVector3D cloudSea = vec3(scene.coordinator->cloudSea(), "position");
  auto* puffs = scene.coordinator->cloudSea()
                    ->childItems()
                    .front()
                    ->property("instancing")
                    .value<QQuick3DInstancing*>();
  for (int puff = 0; puff < instanceCount(puffs); ++puff) {
    const QPoint at = scene.project(cloudSea + puffs->instancePosition(puff) + QVector3D(0, 0.5f, 0));
    if (!image.rect().adjusted(4, 4, -4, -4).contains(at)) continue;
    ++onScreen;
    const QColor c = image.pixelColor(at);
    const int lo = std::min({c.red(), c.green(), c.blue()}), hi = std::max({c.red(), c.green(), c.blue()});
    cloudy += lo > 150 && hi - lo < 70;
  }
  EXPECT_GE(onScreen, 4);
  EXPECT_GE(cloudy * 2, onScreen);
}

TEST_F(SceneWindowTest, GustThrowsOneRockfallBurst) {
  // Let the opening burst fall and freeze first.
  scene.frames(200);
  const QImage before = scene.grab();
  EXPECT_EQ(scene.coordinator->debrisShardCount(), 5);

  scene.store->triggerAlpineGustAndRockfall();
  scene.frame();
  EXPECT_EQ(scene.coordinator->lastRockfallCount(), 1);
  ASSERT_EQ(scene.coordinator->debrisShardCount(), 8);
  const auto& shards = scene.coordinator->fracture()->debris().shards();
  for (const nimbrel::FractureShard& s : shards) {
    EXPECT_NEAR(std::hypot(s.position.x - 0.3f, s.position.z - 0.95f), 0.35f, 0.1f);
    EXPECT_EQ(s.floorY, -0.4f);
  }
  scene.frames(6);
  const QImage after = scene.grab();
  int visible = 0;
  for (const nimbrel::FractureShard& s : shards) {
    const QPoint at = scene.project(toQt(s.position));
    const QColor a = before.pixelColor(at), b = after.pixelColor(at);
    visible +=
        std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40;
  }
  EXPECT_GE(visible, 6) << "shards on screen after the gust";

  // No further rockfall, no further burst.
  scene.frames(30);
  EXPECT_EQ(scene.coordinator->debrisShardCount(), 8);
  // Several counts between two frames give one burst.
  scene.store->triggerAlpineGustAndRockfall();
  scene.store->triggerAlpineGustAndRockfall();
  scene.frame();
  EXPECT_EQ(scene.coordinator->lastRockfallCount(), 3);
  EXPECT_EQ(scene.coordinator->debrisShardCount(), 8);
}

TEST_F(SceneWindowTest, RendererFramesDriveTheLoopWhenRunning) {
  scene.coordinator->setRunning(true);
  QElapsedTimer waited;
  waited.start();
  while (scene.coordinator->frameCount() < 5 && waited.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_GE(scene.coordinator->frameCount(), 5);
  EXPECT_GT(scene.store->simTime(), 0.4f);
}

// Orbiting all the way round and zooming to both limits, low and high: the middle of the view
// (the orbit's target, inside the tower) is rock from every side, never the sky showing through
// a one-sided sheet, and the bottom of the view is cloud or rock, never the bare sky below a
// raft of clouds. Each screenshot is saved when CRAGLINE_SHOT_DIR names a folder.
TEST_F(SceneWindowTest, TheSummitIsSolidFromEveryAngleAndZoom) {
  scene.frames(5);
  QObject* orbit = scene.view3D->property("cameraOrbit").value<QObject*>();
  ASSERT_NE(orbit, nullptr);
  const QColor sky = QColor::fromRgbF(0.3f, 0.48f, 0.74f);
  auto isSky = [&](const QColor& c) {
    return std::abs(c.red() - sky.red()) + std::abs(c.green() - sky.green()) +
               std::abs(c.blue() - sky.blue()) <=
           24;
  };
  const QString shots = qEnvironmentVariable("CRAGLINE_SHOT_DIR");
  // A drag of 209.44 px turns the camera 60 degrees about the target.
  for (int view = 0; view < 6; ++view) {
    for (const auto& [zoomSteps, pitchDrag] :
         {std::pair{40.0, 0.0}, std::pair{-40.0, 0.0}, std::pair{-40.0, -2000.0}, std::pair{40.0, 2000.0}}) {
      QMetaObject::invokeMethod(orbit, "reset");
      QMetaObject::invokeMethod(orbit, "orbit", Q_ARG(double, 209.44 * view), Q_ARG(double, pitchDrag));
      QMetaObject::invokeMethod(orbit, "zoom", Q_ARG(double, zoomSteps));
      scene.frame();
      const QImage image = scene.grab();
      SCOPED_TRACE(::testing::Message()
                   << "view " << view << " zoom " << zoomSteps << " pitch drag " << pitchDrag);
      if (!shots.isEmpty())
        image.save(
            QStringLiteral("%1/summit_%2_%3_%4.png").arg(shots).arg(view).arg(zoomSteps).arg(pitchDrag));
      // The target is 0.28 m behind the face, about 5 px from its edge when seen from the side at
      // 40 m: the 9 x 9 px square around it is rock (or a climber) from every place.
      int skyInMiddle = 0;
      for (int dy = -4; dy <= 4; dy += 2)
        for (int dx = -4; dx <= 4; dx += 2) skyInMiddle += isSky(image.pixelColor(480 + dx, 340 + dy));
      EXPECT_EQ(skyInMiddle, 0);
      int skyAtBottom = 0;
      for (int x = 0; x < image.width(); x += 8)
        skyAtBottom += isSky(image.pixelColor(x, image.height() - 3));
      EXPECT_EQ(skyAtBottom, 0);
    }
  }
}

}  // namespace
}  // namespace cragline
