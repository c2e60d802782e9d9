/*
 * Creates Quick 3D objects from the kit's QML files and offers small helpers for parenting, enum
 * properties and lookups by name. createKitObject takes its component from a cache that belongs to
 * the engine, so a file is compiled once per engine, and returns an object owned by C++. Its
 * parent argument sets lifetime only; attach is what also places an object in the scene.
 */
#include "platform/realism/quick3d_object_factory.h"

#include <QHash>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuick3DObject>
#include <QUrl>
#include <QtDebug>

namespace nimbrel::quick3d {
namespace {

// The kit module lives at qrc:/NimbrelNextKit, so its components import it from qrc:/.
constexpr char kModuleImportPath[] = "qrc:/";

// One compiled component per kit file and engine, kept as a child of the engine.
class ComponentCache : public QObject {
 public:
  // cacheFor looks the cache up by this name, so the two strings must match, or a new cache would
  // be made on each call. As a child of the engine it is destroyed with it.
  explicit ComponentCache(QQmlEngine* engine) : QObject(engine) { setObjectName("nmKitComponentCache"); }
  QHash<QString, QQmlComponent*> components;
};

ComponentCache& cacheFor(QQmlEngine& engine) {
  auto* cache = engine.findChild<ComponentCache*>("nmKitComponentCache", Qt::FindDirectChildrenOnly);
  if (!cache) {
    // Done before the first component is made, so that the kit's own import can be resolved when
    // its files compile.
    if (!engine.importPathList().contains(QLatin1String(kModuleImportPath)))
      engine.addImportPath(QLatin1String(kModuleImportPath));
    cache = new ComponentCache(&engine);
  }
  return *cache;
}

}  // namespace

QQuick3DObject* createKitObject(QQmlEngine& engine, const QString& name, QObject* parent,
                                const QVariantMap& initialProperties) {
  ComponentCache& cache = cacheFor(engine);
  // A reference into the hash: a new name inserts a null pointer, and the assignment below fills
  // that same entry.
  QQmlComponent*& component = cache.components[name];
  if (!component) {
    component = new QQmlComponent(
        &engine, QUrl(QStringLiteral("qrc:/NimbrelNextKit/") + name + QStringLiteral(".qml")),
        QQmlComponent::PreferSynchronous, &cache);
  }
  // A failed component stays cached, so later calls for the name warn and return null without
  // compiling again.
  if (component->isError()) {
    qWarning() << "Kit component" << name << "failed:" << component->errorString();
    return nullptr;
  }
  QObject* object = component->createWithInitialProperties(initialProperties);
  auto* node = qobject_cast<QQuick3DObject*>(object);
  // Covers both a failed creation and a root that is not a 3D object; the latter is deleted here
  // because nobody else would hold it.
  if (!node) {
    delete object;
    return nullptr;
  }
  // Without this the QML engine could garbage-collect an object that C++ code still points to.
  QQmlEngine::setObjectOwnership(node, QQmlEngine::CppOwnership);
  if (parent) node->setParent(parent);
  return node;
}

void attach(QQuick3DObject* child, QQuick3DObject* parent) {
  if (!child) return;
  // The QObject parent governs deletion, and the parent item governs the place in the scene graph,
  // so both are set.
  child->setParent(parent);
  child->setParentItem(parent);
}

bool setEnumProperty(QObject* object, const char* property, const char* key) {
  if (!object) return false;
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfProperty(property);
  if (index < 0) return false;
  const QMetaProperty prop = meta->property(index);
  if (!prop.isEnumType()) return false;
  bool ok = false;
  // Looks the key up by name, such as "TonemapModeLinear"; an unknown key leaves the property
  // untouched and returns false.
  const int value = prop.enumerator().keyToValue(key, &ok);
  return ok && prop.write(object, value);
}

bool inherits(const QObject* object, const char* qtClassName) {
  return object && object->inherits(qtClassName);
}

QList<QQuick3DObject*> childrenNamed(const QQuick3DObject* parent, const QString& name) {
  QList<QQuick3DObject*> found;
  if (!parent) return found;
  // Searches direct children only and keeps their order; deeper descendants are not found.
  for (QQuick3DObject* child : parent->childItems()) {
    if (child->objectName() == name) found.append(child);
  }
  return found;
}

}  // namespace nimbrel::quick3d
