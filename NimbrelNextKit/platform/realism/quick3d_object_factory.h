// Creates Qt Quick 3D scene objects (nodes, models, materials, lights, textures) by their QML
// type name. Their C++ classes are private to Qt, so the kit builds them from tiny QML
// components and drives them through QObject properties and the public QQuick3DObject API.
#pragma once

#include <QByteArray>
#include <QMetaProperty>
#include <QObject>

class QQmlEngine;
class QQuick3DObject;

namespace nimbrel::quick3d {

// A new object of the QtQuick3D type `typeName` ("Model", "PrincipledMaterial"...), or null
// with a warning when the type cannot be created. `parent` becomes its QObject owner.
QQuick3DObject* create(QQmlEngine& engine, const char* typeName, QObject* parent);

// Same for a whole QML document; `baseUrl` resolves relative URLs inside it (shader files).
QQuick3DObject* createFromQml(QQmlEngine& engine, const QByteArray& qml, const QUrl& baseUrl,
                              QObject* parent);

// Parents `child` under `parent` in the scene and as its QObject owner.
void attach(QQuick3DObject* child, QQuick3DObject* parent);

// Sets an enum property by its key name ("TonemapModeLinear"); false when there is no such key.
bool setEnumProperty(QObject* object, const char* property, const char* key);

bool inherits(const QObject* object, const char* qtClassName);

// The direct scene children of `parent` whose objectName is `name`.
QList<QQuick3DObject*> childrenNamed(const QQuick3DObject* parent, const QString& name);

}  // namespace nimbrel::quick3d
