// Real Qt Quick 3D objects under a (virtual) display: materials, lights, debris and frames.
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuick3DObject>
#include <QQuick3DTextureData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVector3D>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"
#include "core/realism/neural_radiance_cache.h"
#include "core/realism/procedural_weathering_baker.h"
#include "platform/realism/chamfered_box_geometry.h"
#include "platform/realism/filmic_sky_lighting_quick3d.h"
#include "platform/realism/quick3d_object_factory.h"
#include "platform/realism/scene_kit_realism_quick3d.h"
#include "platform/realism/voronoi_fracture_controller.h"

// Exercises the realism helpers on live Quick 3D objects and compares their properties, child
// nodes and rendered pixels with values computed directly. The fixture gives each test its own QML
// engine on one shared application; make() creates objects from inline QML, and quick3d::attach
// places them in a scene. Most checks need no window, while RenderTest shows a small view and
// samples the grabbed frame. Teardown order matters throughout: view, window, pending deletions,
// then engine. The import below makes the statically linked QML plugin available to those engines.
Q_IMPORT_QML_PLUGIN(NimbrelNextKitPlugin)

namespace nimbrel {
namespace {

namespace Realism = NimbrelSceneKitRealism;
using quick3d::childrenNamed;

// A plain Quick 3D object of the given type for a test scene (no parent).
QQuick3DObject* make(QQmlEngine& engine, const char* typeName, QObject* parent = nullptr) {
  QQmlComponent component(&engine);
  component.setData(QByteArray("import QtQuick3D\n") + typeName + " {}\n", QUrl());
  auto* object = qobject_cast<QQuick3DObject*>(component.create());
  // This sets QObject ownership only. A node also needs quick3d::attach before it shows up in a
  // parent's childItems().
  if (object && parent) object->setParent(parent);
  return object;
}

// Qt allows one application object per process, so it is created on first use and kept for all
// tests. QGuiApplication holds on to argc and argv, which is why they are static and not plain
// locals.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "test_platform_realism";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return *instance;
}

class Quick3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    engine = std::make_unique<QQmlEngine>();
  }
  void TearDown() override {
    // No event loop runs between tests, so objects released with deleteLater() would linger.
    // Flushing them here destroys them while their engine still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.reset();
  }
  QObject* textureOf(QObject* material, const char* map) { return material->property(map).value<QObject*>(); }
  QQuick3DTextureData* dataOf(QObject* texture) {
    return qobject_cast<QQuick3DTextureData*>(texture->property("textureData").value<QObject*>());
  }
  std::unique_ptr<QQmlEngine> engine;
};

TEST_F(Quick3DTest, WeatheredMaterialCarriesTheBakedBytes) {
  QObject owner;
  QQuick3DObject* material =
      Realism::makeWeatheredMaterial(*engine, WeatheringMaterialPreset::pouredConcrete, 64, &owner);
  ASSERT_NE(material, nullptr);
  EXPECT_TRUE(material->inherits("QQuick3DPrincipledMaterial"));
  // Repeats the bake with the same preset and size. The byte comparison below holds only if baking
  // is repeatable and the material passes on the same inputs as this call.
  const BakedPBRTextureSet set =
      ProceduralWeatheringBaker::bake(WeatheringMaterialPreset::pouredConcrete, 64, 4301);
  // The pairs point into `set`, so it has to stay alive for the whole loop.
  const std::pair<const char*, const std::vector<std::uint8_t>*> maps[] = {
      {"baseColorMap", &set.albedoRGBA},
      {"normalMap", &set.normalRGBA},
      {"roughnessMap", &set.roughnessRGBA}};
  for (const auto& [map, bytes] : maps) {
    QObject* texture = textureOf(material, map);
    ASSERT_NE(texture, nullptr) << map;
    QQuick3DTextureData* data = dataOf(texture);
    ASSERT_NE(data, nullptr) << map;
    EXPECT_EQ(data->size(), QSize(64, 64));
    EXPECT_EQ(data->format(), QQuick3DTextureData::RGBA8);
    const QByteArray stored = data->textureData();
    // 64 x 64 pixels at 4 bytes each make 16384.
    ASSERT_EQ(stored.size(), 16384);
    EXPECT_EQ(0, memcmp(stored.constData(), bytes->data(), bytes->size())) << map;
  }
  EXPECT_FLOAT_EQ(material->property("normalStrength").toFloat(), 0.85f);
  EXPECT_FLOAT_EQ(material->property("metalness").toFloat(), 0.08f);
  for (auto preset :
       {WeatheringMaterialPreset::brushedTitanium, WeatheringMaterialPreset::carbonFiberWeave}) {
    QQuick3DObject* metal = Realism::makeWeatheredMaterial(*engine, preset, 16, &owner);
    EXPECT_FLOAT_EQ(metal->property("metalness").toFloat(), 0.72f);
  }
  // A size the baker rejects still gives a usable material, without maps.
  QQuick3DObject* bare =
      Realism::makeWeatheredMaterial(*engine, WeatheringMaterialPreset::flutedWalnut, -3, &owner);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(textureOf(bare, "baseColorMap"), nullptr);
}

TEST_F(Quick3DTest, MakeImageCopiesMatchingBytesOnly) {
  std::vector<std::uint8_t> bytes(16384, 200);
  // With four bytes per pixel, byte 4 is the red channel of pixel (1, 0), the one read back below.
  bytes[4] = 7;
  const QImage image = Realism::makeImage(bytes, 64);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(64, 64));
  bytes[4] = 9;  // the image does not refer to the caller's buffer
  EXPECT_EQ(qRed(image.pixel(1, 0)), 7);
  // One byte short of 64 x 64 x 4 must give a null image, not a partly filled one. Zero and
  // negative sizes are refused in the same way.
  EXPECT_TRUE(Realism::makeImage(std::span(bytes).first(16383), 64).isNull());
  EXPECT_TRUE(Realism::makeImage(bytes, 0).isNull());
  EXPECT_TRUE(Realism::makeImage({}, -1).isNull());
}

TEST_F(Quick3DTest, BounceLightIsReplacedNotDuplicated) {
  QQuick3DObject* root = make(*engine, "Node", nullptr);
  std::unique_ptr<QQuick3DObject> owner(root);
  const Vec3f warm{0.95f, 0.76f, 0.54f}, cool{0.42f, 0.66f, 0.94f};
  QQuick3DObject* first = Realism::attachNeuralRadianceBounceLight(*engine, root, {4, 6, 6}, warm, cool, 190);
  QQuick3DObject* second =
      Realism::attachNeuralRadianceBounceLight(*engine, root, {4, 6, 6}, warm, cool * 0.5f, 190);
  const auto lights = childrenNamed(root, "nmNeuralBounceGI");
  ASSERT_EQ(lights.size(), 1);
  EXPECT_EQ(lights[0], second);
  // `first` is compared as an address only. Its light has been replaced, so it must not be
  // dereferenced here.
  EXPECT_NE(first, second);
  const Vec3f fill =
      NimbrelNeuralRadianceCache::computeSceneBounceFill({4, 6, 6}, warm, cool * 0.5f, {0, 1.4f, 0});
  const QColor ambient = second->property("ambientColor").value<QColor>();
  // The intensity of 190 acts as a factor of 190 / 1000 = 0.19 on the computed fill.
  EXPECT_NEAR(ambient.redF(), fill.x * 0.19f, 2e-3);
  EXPECT_NEAR(ambient.blueF(), fill.z * 0.19f, 2e-3);
  // Brightness stays close to zero because this light works through its ambient colour; a real
  // brightness would add a directional contribution on top.
  EXPECT_LT(second->property("brightness").toFloat(), 1e-3f);
  EXPECT_FALSE(second->property("castsShadow").toBool());
}

TEST_F(Quick3DTest, MicroDetailRecordsTheFirstModifierOnly) {
  QObject owner;
  QQuick3DObject* material = make(*engine, "PrincipledMaterial", &owner);
  QQuick3DObject* custom =
      Realism::applyTriplanarMicroDetail(*engine, material, WeatheringMaterialPreset::pouredConcrete, 0.0f);
  ASSERT_NE(custom, nullptr);
  EXPECT_TRUE(custom->inherits("QQuick3DCustomMaterial"));
  // The requested strength of 0 is raised to 0.05, and the dependent values follow from the raised
  // one: the roughness spread is 0.05 x 0.4 = 0.02.
  EXPECT_FLOAT_EQ(custom->property("uStrength").toFloat(), 0.05f);
  EXPECT_FLOAT_EQ(custom->property("uRoughnessSpread").toFloat(), 0.05f * 0.4f);
  EXPECT_FLOAT_EQ(custom->property("uFrequencyDiag").toFloat(), 2.1f * 7.2f);
  // A second call with another preset and strength returns the custom material already made. The
  // recorded source must therefore still be the concrete one at 0.05.
  EXPECT_EQ(
      Realism::applyTriplanarMicroDetail(*engine, material, WeatheringMaterialPreset::brushedTitanium, 1.0f),
      custom);
  const QVariantMap modifiers = material->property(Realism::kShaderModifiersProperty).toMap();
  ASSERT_EQ(modifiers.size(), 1);
  EXPECT_EQ(modifiers.value("surface").toString().toStdString(),
            Realism::microDetailShaderSource(WeatheringMaterialPreset::pouredConcrete, 0.05f));
  // Other entry points stay; only a missing surface entry is added.
  QQuick3DObject* other = make(*engine, "PrincipledMaterial", &owner);
  other->setProperty(Realism::kShaderModifiersProperty, QVariantMap{{"geometry", "keep"}});
  Realism::applyTriplanarMicroDetail(*engine, other, WeatheringMaterialPreset::flutedWalnut, 0.3f);
  EXPECT_EQ(other->property(Realism::kShaderModifiersProperty).toMap().size(), 2);
  // A material of another type is turned down with a null result, so callers must check before
  // using it.
  EXPECT_EQ(Realism::applyTriplanarMicroDetail(*engine, make(*engine, "DefaultMaterial", &owner),
                                               WeatheringMaterialPreset::flutedWalnut, 0.3f),
            nullptr);
}

TEST_F(Quick3DTest, EnhanceHierarchySkipsUnlitAndOtherMaterials) {
  QQuick3DObject* root = make(*engine, "Node", nullptr);
  std::unique_ptr<QQuick3DObject> owner(root);
  QQuick3DObject* group = make(*engine, "Node", nullptr);
  quick3d::attach(group, root);
  QQuick3DObject* unlitModel = make(*engine, "Model", nullptr);
  quick3d::attach(unlitModel, group);
  QQuick3DObject* unlit = make(*engine, "PrincipledMaterial", root);
  quick3d::setEnumProperty(unlit, "lighting", "NoLighting");
  QQuick3DObject* blinn = make(*engine, "DefaultMaterial", root);
  QQmlListReference(unlitModel, "materials").append(unlit);
  QQmlListReference(unlitModel, "materials").append(blinn);
  // The walk goes from root through the group to the model and finds one unlit principled material
  // and one of another type. Neither qualifies, so the count is 0 and the list is left alone.
  EXPECT_EQ(Realism::enhanceHierarchy(*engine, root, WeatheringMaterialPreset::artisanPorcelain, 0.2f), 0);
  EXPECT_EQ(QQmlListReference(unlitModel, "materials").at(0), unlit);
  EXPECT_FALSE(unlit->property(Realism::kShaderModifiersProperty).isValid());

  QQuick3DObject* litModel = make(*engine, "Model", nullptr);
  quick3d::attach(litModel, group);
  QQuick3DObject* lit = make(*engine, "PrincipledMaterial", root);
  QQmlListReference(litModel, "materials").append(blinn);
  QQmlListReference(litModel, "materials").append(lit);
  // The unlit model is still in the tree, so the count of 1 comes from the lit material alone.
  EXPECT_EQ(Realism::enhanceHierarchy(*engine, root, WeatheringMaterialPreset::artisanPorcelain, 0.2f), 1);
  QQmlListReference after(litModel, "materials");
  ASSERT_EQ(after.count(), 2);
  // The replacement goes into the slot of the material it replaces. Order matters because a model
  // matches its materials to mesh subsets by index.
  EXPECT_EQ(after.at(0), blinn);
  EXPECT_TRUE(after.at(1)->inherits("QQuick3DCustomMaterial"));
}

TEST_F(Quick3DTest, FractureControllerBuildsSharesAndClears) {
  VoronoiFractureController fracture(*engine);
  QQuick3DObject* root = fracture.rootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->objectName(), "nmVoronoiFractureRoot");
  fracture.burstFracture({0.3f, 5.2f, 0.95f}, WeatheringMaterialPreset::pouredConcrete, 8, -0.4f);
  ASSERT_EQ(root->childItems().size(), 8);
  QObject* shared = QQmlListReference(root->childItems()[0], "materials").at(0);
  ASSERT_NE(shared, nullptr);
  // All shards of one burst refer to the same material object, while each shard node has its own
  // geometry property.
  for (QQuick3DObject* shard : root->childItems()) {
    EXPECT_EQ(QQmlListReference(shard, "materials").at(0), shared);
    auto* geometry = qobject_cast<ChamferedBoxGeometry*>(shard->property("geometry").value<QObject*>());
    ASSERT_NE(geometry, nullptr);
    EXPECT_FLOAT_EQ(geometry->chamferRadius(), 0.02f);
  }
  const FractureShard& second = fracture.debris().shards()[1];
  EXPECT_EQ(root->childItems()[1]->property("position").value<QVector3D>(),
            QVector3D(second.position.x, second.position.y, second.position.z));
  // The burst centre is at y = 5.2, so the second shard starts 0.18 above it.
  EXPECT_NEAR(second.position.y, 5.38f, 1e-5f);

  fracture.burstFracture({0, 0, 0}, WeatheringMaterialPreset::warmBrickHearth, 8, 0.0f);
  // A second burst adds to the first: 8 + 8 = 16. Child 8 is the first node of the new burst, and
  // its different preset brings a different material.
  EXPECT_EQ(fracture.activeShardCount(), 16u);
  ASSERT_EQ(root->childItems().size(), 16);
  EXPECT_NE(QQmlListReference(root->childItems()[8], "materials").at(0), shared);

  fracture.step(0.016f);
  const FractureShard& s = fracture.debris().shards()[3];
  // Node i follows shard i, so after a step the node must already hold the simulated position.
  EXPECT_EQ(fracture.shardNode(3)->property("position").value<QVector3D>(),
            QVector3D(s.position.x, s.position.y, s.position.z));

  fracture.burstFracture({0, 0, 0}, WeatheringMaterialPreset::pouredConcrete, 0, 0.0f);
  // A burst of zero shards leaves the running ones untouched.
  EXPECT_EQ(root->childItems().size(), 16);
  fracture.clear();
  EXPECT_EQ(fracture.activeShardCount(), 0u);
  // The children are gone straight after clear(), with no deferred deletion processed in between,
  // so the nodes have to be detached at once.
  EXPECT_TRUE(root->childItems().isEmpty());
  fracture.clear();
  EXPECT_EQ(fracture.activeShardCount(), 0u);
}

TEST_F(Quick3DTest, FractureClearLeavesNodesItDidNotMake) {
  VoronoiFractureController fracture(*engine);
  QQuick3DObject* root = fracture.rootNode();
  QQuick3DObject* marker = make(*engine, "Node", nullptr);
  marker->setObjectName(QStringLiteral("someoneElses"));
  quick3d::attach(marker, root);
  fracture.burstFracture({0, 5, 0}, WeatheringMaterialPreset::pouredConcrete, 4, -0.4f);
  // Four shards plus the marker.
  ASSERT_EQ(root->childItems().size(), 5);
  fracture.clear();
  // Runs the pending deletions first, so a marker wrongly scheduled for deletion would be missing
  // from the check below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(root->childItems().size(), 1);
  EXPECT_EQ(root->childItems().front(), marker);
}

TEST_F(Quick3DTest, FractureStepAllocatesNothing) {
  VoronoiFractureController fracture(*engine);
  fracture.burstFracture({0, 5, 0}, WeatheringMaterialPreset::pouredConcrete, 8, -0.4f);
  fracture.step(0.016f);  // warm-up
  // Opened after the warm-up step so that one-time allocations are not counted. The 120 steps
  // cover 120 x 0.016 = 1.92 seconds of simulation.
  const testing::AllocationScope scope;
  for (int i = 0; i < 120; ++i) fracture.step(0.016f);
  EXPECT_EQ(scope.count(), 0u);
}

TEST_F(Quick3DTest, SkyApplyReplacesBounceAndKeepsTheSunLight) {
  QQmlComponent component(engine.get());
  // The sun node already has a light as its child, so apply() has something to reuse and must
  // return that same object.
  component.setData(
      "import QtQuick\nimport QtQuick3D\nView3D { width: 64; height: 64\n"
      "  Node { objectName: \"sun\"; DirectionalLight { objectName: \"existing\" } }\n"
      "  PerspectiveCamera { objectName: \"camera\" } }\n",
      QUrl());
  std::unique_ptr<QObject> view(component.create());
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  auto* sceneRoot = view->property("scene").value<QQuick3DObject*>();
  auto* sun = view->findChild<QQuick3DObject*>("sun");
  auto* camera = view->findChild<QQuick3DObject*>("camera");
  ASSERT_TRUE(sceneRoot && sun && camera);
  QQuick3DObject* existing = view->findChild<QQuick3DObject*>("existing");

  EXPECT_EQ(NimbrelFilmicSkyLighting::apply(*engine, NimbrelSkyPhase::twilight, view.get(), sun, nullptr),
            existing);
  // The second call changes the phase and adds a camera. Everything checked below must reflect
  // stormNight, with nothing from twilight left beside it.
  EXPECT_EQ(NimbrelFilmicSkyLighting::apply(*engine, NimbrelSkyPhase::stormNight, view.get(), sun, camera),
            existing);
  EXPECT_EQ(childrenNamed(sceneRoot, "nmNeuralBounceGI").size(), 1);
  // Still one child under the sun: the existing light was updated and no second one was added.
  EXPECT_EQ(sun->childItems().size(), 1);
  EXPECT_NEAR(existing->property("brightness").toFloat(), 0.31f, 1e-6f);
  const QColor sky = view->property("environment").value<QObject*>()->property("clearColor").value<QColor>();
  EXPECT_NEAR(sky.blueF(), 0.14, 2e-3);
  const SkyDomeSHL2Rig storm = NimbrelFilmicSkyLighting::evaluate(NimbrelSkyPhase::stormNight);
  const QVector3D position = sun->property("position").value<QVector3D>();
  // The sun node sits 14 units from the origin along the evaluated direction.
  EXPECT_NEAR(position.z(), storm.sunDirection.z * 14.0f, 1e-4f);
  // The sun looks at the origin: its forward axis points back along the position.
  const QVector3D forward = sun->property("forward").value<QVector3D>();
  // Both vectors have unit length, so a dot product of 1 means they point the same way.
  EXPECT_NEAR(QVector3D::dotProduct(forward, -position.normalized()), 1.0f, 1e-4f);
  EXPECT_EQ(view->property("environment").value<QObject*>()->property("aoStrength").toFloat(), 0.0f);

  // A sun node without a light gets one.
  QQuick3DObject* bareSun = make(*engine, "Node", nullptr);
  quick3d::attach(bareSun, sceneRoot);
  QQuick3DObject* created =
      NimbrelFilmicSkyLighting::apply(*engine, NimbrelSkyPhase::noon, view.get(), bareSun);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->parentItem(), bareSun);
  // A third apply() with a different sun node still leaves one bounce light, since the replacement
  // works on the scene root.
  EXPECT_EQ(childrenNamed(sceneRoot, "nmNeuralBounceGI").size(), 1);
}

// Renders a View3D in a real window and returns the grabbed frame.
class RenderTest : public Quick3DTest {
 protected:
  // Creates the view, puts it in a window and runs `build` before showing it, so the first frame
  // already contains the whole scene. A null image means the view could not be created or the
  // window was never exposed; callers assert on that before reading pixels.
  QImage render(const std::function<void(QQuick3DObject* scene, QQuickItem* view)>& build) {
    QQmlComponent component(engine.get());
    component.setData(
        "import QtQuick\nimport QtQuick3D\nView3D { width: 160; height: 120\n"
        "  environment: SceneEnvironment { backgroundMode: SceneEnvironment.Color; clearColor: \"black\" }\n"
        "  camera: cam\n"
        "  PerspectiveCamera { id: cam; position: Qt.vector3d(0, 0, 1.2); clipNear: 0.05; clipFar: 100 } }\n",
        QUrl());
    view.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!view) return {};
    window = std::make_unique<QQuickWindow>();
    window->resize(160, 120);
    // This sets the visual parent only; the unique_ptr still owns the view.
    view->setParentItem(window->contentItem());
    build(view->property("scene").value<QQuick3DObject*>(), view.get());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return {};
    QImage frame;
    for (int i = 0; i < 3; ++i) frame = window->grabWindow();  // let textures and shaders settle
    // Setting this variable to a directory keeps each grabbed frame as a PNG named after the
    // running test.
    if (const char* dir = std::getenv("NIMBREL_TEST_FRAMES_DIR"))
      frame.save(QString::fromLocal8Bit(dir) + "/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    return frame;
  }
  void TearDown() override {
    // The view goes before the window it is shown in, and both go before the base class destroys
    // the engine that created the view.
    view.reset();
    window.reset();
    Quick3DTest::TearDown();
  }
  std::unique_ptr<QQuickItem> view;
  std::unique_ptr<QQuickWindow> window;
};

QQuick3DObject* addBox(QQmlEngine& engine, QQuick3DObject* scene, QObject* material) {
  QQuick3DObject* model = make(engine, "Model", nullptr);
  auto* geometry = new ChamferedBoxGeometry({0.6f, 0.6f, 0.6f}, 0.05f);
  // The model owns the geometry, so the two are freed together.
  geometry->setParent(model);
  model->setProperty("geometry", QVariant::fromValue(geometry));
  // Turning the box lets the light and camera meet several faces at an angle instead of one flat
  // front.
  model->setProperty("eulerRotation", QVector3D(20, 30, 0));
  QQmlListReference(model, "materials").append(material);
  quick3d::attach(model, scene);
  return model;
}

TEST_F(RenderTest, MicroDetailMaterialRendersLitAndTextured) {
  const QImage frame = render([&](QQuick3DObject* scene, QQuickItem*) {
    QQuick3DObject* sun = make(*engine, "DirectionalLight", nullptr);
    sun->setProperty("eulerRotation", QVector3D(-30, -20, 0));
    quick3d::attach(sun, scene);
    QQuick3DObject* material =
        Realism::makeWeatheredMaterial(*engine, WeatheringMaterialPreset::warmBrickHearth, 64, scene);
    QQuick3DObject* custom = Realism::applyTriplanarMicroDetail(
        *engine, material, WeatheringMaterialPreset::warmBrickHearth, 0.45f);
    addBox(*engine, scene, custom);
  });
  ASSERT_FALSE(frame.isNull());
  // The box is centred on the origin straight ahead of the camera, so the middle pixel falls on
  // it, while pixel (2, 2) near the corner shows the black background.
  const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
  EXPECT_GT(centre.red() + centre.green() + centre.blue(), 60) << centre.name().toStdString();
  EXPECT_GT(centre.red(), centre.blue());  // brick is warm
  EXPECT_EQ(frame.pixelColor(2, 2), QColor(Qt::black));
}

TEST_F(RenderTest, FractureBurstShowsConcreteShards) {
  VoronoiFractureController fracture(*engine);
  const QImage frame = render([&](QQuick3DObject* scene, QQuickItem*) {
    QQuick3DObject* sun = make(*engine, "DirectionalLight", nullptr);
    sun->setProperty("eulerRotation", QVector3D(-40, -20, 0));
    quick3d::attach(sun, scene);
    // The shards appear only once the controller's root is part of the scene. The controller is
    // declared outside the callback because it must outlive the grab.
    quick3d::attach(fracture.rootNode(), scene);
    fracture.burstFracture({0, -0.1f, 0}, WeatheringMaterialPreset::pouredConcrete, 8, -10.0f);
    fracture.step(0.05f);
  });
  ASSERT_FALSE(frame.isNull());
  int lit = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      // Counts pixels clearly brighter than the black background. A red and blue that stay close
      // together mean grey, which rules out a tinted material.
      if (c.red() + c.green() + c.blue() > 60) {
        ++lit;
        EXPECT_LT(std::abs(c.red() - c.blue()), 60) << "concrete is grey";
      }
    }
  }
  EXPECT_GT(lit, 400);                                 // shards are on screen...
  // At 160 x 120 there are 19200 pixels, so the lit count must lie between 400 and 9600.
  EXPECT_LT(lit, frame.width() * frame.height() / 2);  // ...as separate pieces, not a wall
  view.reset();                                        // the scene goes before the controller that fed it
}

TEST_F(RenderTest, BounceLightAloneLightsAModel) {
  const QImage frame = render([&](QQuick3DObject* scene, QQuickItem*) {
    QQuick3DObject* material = make(*engine, "PrincipledMaterial", scene);
    material->setProperty("baseColor", QColor(Qt::white));
    addBox(*engine, scene, material);
    // The scene has no other light and the base colour is white, so any blue cast in the middle
    // pixel comes from this fill, whose blue of 1.0 is well above its red of 0.2.
    Realism::replaceBounceLight(*engine, scene, {0.2f, 0.6f, 1.0f}, 1000.0);
  });
  ASSERT_FALSE(frame.isNull());
  const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
  EXPECT_GT(centre.blue(), 40) << centre.name().toStdString();
  EXPECT_GT(centre.blue(), centre.red());
}

}  // namespace
}  // namespace nimbrel

namespace nimbrel {
namespace {

TEST(ChamferedBoxGeometry, RoundsEdgesWithinTheBox) {
  // A plain TEST has no fixture SetUp, so the application is created here.
  app();
  const QVector3D size(0.16f, 0.16f, 0.22f);
  ChamferedBoxGeometry box(size, 0.02f);
  const QByteArray data = box.vertexData();
  // The trailing 4 is the size of one float in bytes.
  ASSERT_EQ(data.size(), box.vertexCount() * ChamferedBoxGeometry::kFloatsPerVertex * 4);
  ASSERT_GT(box.vertexCount(), 0);
  const auto* f = reinterpret_cast<const float*>(data.constData());
  // The inner box is the half size less the radius: 0.08 - 0.02 = 0.06 in x and y, and 0.11 - 0.02
  // = 0.09 in z.
  const QVector3D half = size * 0.5f, inner = half - QVector3D(0.02f, 0.02f, 0.02f);
  for (int v = 0; v < box.vertexCount(); ++v, f += ChamferedBoxGeometry::kFloatsPerVertex) {
    const QVector3D p(f[0], f[1], f[2]), n(f[3], f[4], f[5]);
    ASSERT_NEAR(n.length(), 1.0f, 1e-5f);
    for (int axis = 0; axis < 3; ++axis) ASSERT_LE(std::abs(p[axis]), half[axis] + 1e-6f);
    // Every surface point lies one radius out from the inner box along its normal.
    const QVector3D nearest(std::clamp(p.x(), -inner.x(), inner.x()),
                            std::clamp(p.y(), -inner.y(), inner.y()),
                            std::clamp(p.z(), -inner.z(), inner.z()));
    // For example, (0.08, 0, 0) on the flat +x side clamps to (0.06, 0, 0). It is 0.02 away, and
    // the offset points along +x like the normal. On edges and corners the same test describes a
    // rounded surface.
    ASSERT_NEAR((p - nearest).length(), 0.02f, 1e-5f);
    ASSERT_NEAR(QVector3D::dotProduct((p - nearest).normalized(), n), 1.0f, 1e-4f);
  }
  const auto* indices = reinterpret_cast<const quint32*>(box.indexData().constData());
  const qsizetype indexCount = box.indexData().size() / 4;
  ASSERT_EQ(indexCount % 3, 0);
  // An index at or past the vertex count would make the lookups below read outside the buffer.
  for (qsizetype i = 0; i < indexCount; ++i) ASSERT_LT(indices[i], static_cast<quint32>(box.vertexCount()));
  // Triangles face outward: the winding normal agrees with the vertex normal.
  const auto* verts = reinterpret_cast<const float*>(data.constData());
  auto at = [&](quint32 i) {
    const float* q = verts + i * ChamferedBoxGeometry::kFloatsPerVertex;
    return QVector3D(q[0], q[1], q[2]);
  };
  int facingOut = 0, considered = 0;
  for (qsizetype t = 0; t < indexCount; t += 3) {
    const QVector3D a = at(indices[t]), b = at(indices[t + 1]), c = at(indices[t + 2]);
    const QVector3D face = QVector3D::crossProduct(b - a, c - a);
    // A triangle with no area has no usable winding, so it is left out of both counts.
    if (face.lengthSquared() < 1e-12f) continue;  // collapsed corner triangles
    ++considered;
    // The box is convex and centred on the origin, so the triangle's centroid serves as the
    // outward direction. A positive dot product means the winding faces out.
    if (QVector3D::dotProduct(face, (a + b + c) / 3.0f) > 0.0f) ++facingOut;
  }
  EXPECT_EQ(facingOut, considered);
  // A radius larger than the box allows is limited to half the smallest side.
  EXPECT_FLOAT_EQ(ChamferedBoxGeometry({0.1f, 0.3f, 0.3f}, 0.2f).chamferRadius(), 0.05f);
}

}  // namespace
}  // namespace nimbrel
