// Optional glTF assets: a file that loads replaces the code-built substitute, and a missing,
// corrupt or truncated file falls back to the substitute without crashing.
#include "scene/fab_asset_loader.h"

#include <QtQuick3D/private/qquick3dmodel_p.h>
#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3DAssetUtils/private/qquick3druntimeloader_p.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <memory>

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

int countModels(QQuick3DObject* item) {
  int n = qobject_cast<QQuick3DModel*>(item) ? 1 : 0;
  for (QQuick3DObject* child : item->childItems()) n += countModels(child);
  return n;
}

bool hasLoader(QQuick3DNode* container) {
  for (QQuick3DObject* child : container->childItems())
    if (qobject_cast<QQuick3DRuntimeLoader*>(child)) return true;
  return false;
}

TEST(FabAssets, ALoadableFileReplacesTheSubstituteAndABadOneFallsBack) {
  testing::testApplication();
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
    auto container = std::make_unique<QQuick3DNode>();
    int substitutes = 0;
    loadFabAssetFileOr(container.get(), path, [&](QQuick3DNode* into) {
      EXPECT_EQ(into, container.get());
      ++substitutes;
    });
    QCoreApplication::processEvents();
    if (c.loads) {
      EXPECT_EQ(substitutes, 0);
      EXPECT_TRUE(hasLoader(container.get()));
      EXPECT_EQ(countModels(container.get()), 1);
    } else {
      EXPECT_EQ(substitutes, 1);
      EXPECT_FALSE(hasLoader(container.get()));
      EXPECT_EQ(countModels(container.get()), 0);
    }
  }
}

TEST(FabAssets, NamesCannotLeaveTheAssetFolders) {
  for (const char* name : {"", "../fab_cg_alpine_cliff", "FabAssets/fab_cg_alpine_cliff", "..\\x", ".hidden"})
    EXPECT_TRUE(findFabAsset(QString::fromLatin1(name)).isEmpty()) << name;
}

}  // namespace
}  // namespace cragline
