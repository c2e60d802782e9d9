// The cloud sea's 16 flattened puffs as one instance table, laid out once. The instanced
// model's geometry is a sphere of radius 1; puff i has radius 1.4 + 0.55 (i mod 3), is
// flattened by (2.2, 0.52, 1.5) and sits at ((i mod 6) 3.4 - 8.5, 0.35 sin(0.42 i) - 0.55,
// floor(i / 6) 4.5 - 3.5) in the cloud sea's frame.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QByteArray>
#include <QQuick3DInstancing>
#include <QVector3D>

namespace cragline {

class CloudSeaInstancing : public QQuick3DInstancing {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int puffCount READ puffCount CONSTANT)

 public:
  static constexpr int kPuffs = 16;

  explicit CloudSeaInstancing(QQuick3DObject* parent = nullptr);

  int puffCount() const { return kPuffs; }
  // Puff i's centre and its scale (radius times flattening) in the cloud sea's frame.
  static QVector3D puffPosition(int index);
  static QVector3D puffScale(int index);

 protected:
  QByteArray getInstanceBuffer(int* instanceCount) override;

 private:
  QByteArray table_;
};

}  // namespace cragline
