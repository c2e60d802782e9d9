// Creates the kit's Quick 3D objects (materials, lights, debris nodes) from the QML components
// of the kit's module (qrc:/NimbrelNextKit/<Name>.qml) and works on them through QObject
// properties and the public QQuick3DObject API. The program must import the module's plugin.
#pragma once

#include <QByteArray>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuick3DObject;

namespace nimbrel::quick3d {

// A new object of the kit component `name` ("WeatheredMaterial", "FractureShard"...) with its
// initial properties, or null with a warning when the component cannot be created. `parent`
// becomes its QObject owner; the object belongs to C++, not to the JavaScript collector.
QQuick3DObject* createKitObject(QQmlEngine& engine, const QString& name, QObject* parent,
                                const QVariantMap& initialProperties = {});

// Parents `child` under `parent` in the scene and as its QObject owner.
void attach(QQuick3DObject* child, QQuick3DObject* parent);

// Sets an enum property by its key name ("TonemapModeLinear"); false when there is no such key.
bool setEnumProperty(QObject* object, const char* property, const char* key);

bool inherits(const QObject* object, const char* qtClassName);

// The direct scene children of `parent` whose objectName is `name`.
QList<QQuick3DObject*> childrenNamed(const QQuick3DObject* parent, const QString& name);

}  // namespace nimbrel::quick3d
