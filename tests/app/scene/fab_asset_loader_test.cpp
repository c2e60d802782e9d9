// Optional glTF assets: a file that loads replaces the code-built substitute, and a missing,
// corrupt or truncated file falls back to the substitute without crashing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuick3DObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "scene/fab_assets.h"
#include "scene_window_fixture.h"

namespace cragline {
namespace {

void appendU32(QByteArray& out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

// A binary glTF 2.0 file with one node holding one triangle: a 12-byte header, then a JSON
// chunk padded with spaces and a BIN chunk, each 4-byte aligned.
QByteArray triangleGlb() {
  QByteArray json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                    R"("nodes":[{"mesh":0,"name":"fabTriangle"}],)"
                    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                    R"("min":[0,0,0],"max":[1,1,0]}],)"
                    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
                    R"("buffers":[{"byteLength":36}]})";
  while (json.size() % 4) json.append(' ');
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  QByteArray bin(reinterpret_cast<const char*>(positions), sizeof positions);

  QByteArray out("glTF");
  appendU32(out, 2);
  appendU32(out, static_cast<quint32>(12 + 8 + json.size() + 8 + bin.size()));
  appendU32(out, static_cast<quint32>(json.size()));
  appendU32(out, 0x4E4F534Au);  // "JSON"
  out += json;
  appendU32(out, static_cast<quint32>(bin.size()));
  appendU32(out, 0x004E4942u);  // "BIN\0"
  out += bin;
  return out;
}

// Scene objects under `item` (itself included) of the given Qt Quick 3D class.
int count(const QQuick3DObject* item, const char* className) {
  int n = item->inherits(className) ? 1 : 0;
  for (const QQuick3DObject* child : item->childItems()) n += count(child, className);
  return n;
}

// Substitutes built under `item`: the test's substitute is a node named "substitute".
int countSubstitutes(const QQuick3DObject* item) {
  int n = item->objectName() == QStringLiteral("substitute") ? 1 : 0;
  for (const QQuick3DObject* child : item->childItems()) n += countSubstitutes(child);
  return n;
}

// A FabAssetSlot for the file at `path` whose substitute is an empty node named "substitute".
std::unique_ptr<QQuick3DObject> makeSlot(QQmlEngine& engine, const QString& path) {
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport QtQuick3D\nimport Cragline3D\n"
      "FabAssetSlot { substitute: Component { Node { objectName: \"substitute\" } } }\n",
      QUrl());
  if (!component.isReady()) {
    ADD_FAILURE() << component.errorString().toStdString();
    return nullptr;
  }
  return std::unique_ptr<QQuick3DObject>(qobject_cast<QQuick3DObject*>(
      component.createWithInitialProperties({{QStringLiteral("source"), QUrl::fromLocalFile(path)}})));
}

TEST(FabAssets, ALoadableFileReplacesTheSubstituteAndABadOneFallsBack) {
  testing::testApplication();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray good = triangleGlb();
  struct Case {
    const char* name;
    bool fileExists;
    QByteArray bytes;
    bool loads;
  };
  const Case cases[] = {
      {"triangle", true, good, true},
      {"missing", false, {}, false},
      {"empty", true, {}, false},
      {"truncated", true, good.left(good.size() / 2), false},
      {"not glTF", true, QByteArray(4096, '\x5a'), false},
      {"header only", true, good.left(12), false},
      {"broken JSON", true, QByteArray(good).replace("\"nodes\":[{", "\"nodes\":[{{"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".glb"));
    if (c.fileExists) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    }
    std::unique_ptr<QQuick3DObject> container = makeSlot(engine, path);
    ASSERT_TRUE(container);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int substitutes = countSubstitutes(container.get());
    if (c.loads) {
      EXPECT_EQ(substitutes, 0);
      EXPECT_EQ(count(container.get(), "QQuick3DRuntimeLoader"), 1);
      EXPECT_EQ(count(container.get(), "QQuick3DModel"), 1);
    } else {
      EXPECT_EQ(substitutes, 1);
      EXPECT_EQ(count(container.get(), "QQuick3DRuntimeLoader"), 0);
      EXPECT_EQ(count(container.get(), "QQuick3DModel"), 0);
    }
  }
}

TEST(FabAssets, NamesCannotLeaveTheAssetFolders) {
  for (const char* name : {"", "../fab_cg_alpine_cliff", "FabAssets/fab_cg_alpine_cliff", "..\\x", ".hidden"})
    EXPECT_TRUE(findFabAsset(QString::fromLatin1(name)).isEmpty()) << name;
}

}  // namespace
}  // namespace cragline
