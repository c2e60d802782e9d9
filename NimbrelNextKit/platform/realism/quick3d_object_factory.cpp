#include "platform/realism/quick3d_object_factory.h"

#include <QHash>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuick3DObject>
#include <QtDebug>

namespace nimbrel::quick3d {
namespace {

// One compiled component per type and engine, kept as a child of the engine.
class ComponentCache : public QObject {
 public:
  explicit ComponentCache(QQmlEngine* engine) : QObject(engine) { setObjectName("nmQuick3DComponentCache"); }
  QHash<QByteArray, QQmlComponent*> components;
};

ComponentCache& cacheFor(QQmlEngine& engine) {
  auto* cache = engine.findChild<ComponentCache*>("nmQuick3DComponentCache", Qt::FindDirectChildrenOnly);
  if (!cache) cache = new ComponentCache(&engine);
  return *cache;
}

QQuick3DObject* instantiate(QQmlComponent& component, QObject* parent) {
  if (component.isError()) {
    qWarning() << "Quick 3D component failed:" << component.errorString();
    return nullptr;
  }
  QObject* object = component.create();
  auto* node = qobject_cast<QQuick3DObject*>(object);
  if (!node) {
    delete object;
    return nullptr;
  }
  // Objects made here belong to C++, not to the JavaScript garbage collector.
  QQmlEngine::setObjectOwnership(node, QQmlEngine::CppOwnership);
  if (parent) node->setParent(parent);
  return node;
}

}  // namespace

QQuick3DObject* createFromQml(QQmlEngine& engine, const QByteArray& qml, const QUrl& baseUrl,
                              QObject* parent) {
  ComponentCache& cache = cacheFor(engine);
  const QByteArray key = baseUrl.toEncoded() + '\n' + qml;
  QQmlComponent*& component = cache.components[key];
  if (!component) {
    component = new QQmlComponent(&engine, &cache);
    component->setData(qml, baseUrl);
  }
  return instantiate(*component, parent);
}

QQuick3DObject* create(QQmlEngine& engine, const char* typeName, QObject* parent) {
  const QByteArray qml = QByteArray("import QtQuick3D\n") + typeName + " {}\n";
  return createFromQml(engine, qml, QUrl(), parent);
}

void attach(QQuick3DObject* child, QQuick3DObject* parent) {
  if (!child) return;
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
  const int value = prop.enumerator().keyToValue(key, &ok);
  return ok && prop.write(object, value);
}

bool inherits(const QObject* object, const char* qtClassName) {
  return object && object->inherits(qtClassName);
}

QList<QQuick3DObject*> childrenNamed(const QQuick3DObject* parent, const QString& name) {
  QList<QQuick3DObject*> found;
  if (!parent) return found;
  for (QQuick3DObject* child : parent->childItems()) {
    if (child->objectName() == name) found.append(child);
  }
  return found;
}

}  // namespace nimbrel::quick3d
