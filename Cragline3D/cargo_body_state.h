// The crate's value and damage as QML sees them: a read-only copy of the fields the HUD shows.
#pragma once

#include <QMetaType>
#include <QObject>

#include "core/physics/coop_shared_cargo_body.h"

namespace cragline {

class CargoBodyState {
  Q_GADGET
  Q_PROPERTY(qint64 currentValueUSD MEMBER currentValueUSD CONSTANT)
  Q_PROPERTY(float integrity01 MEMBER integrity01 CONSTANT)
  Q_PROPERTY(qint64 crackCount MEMBER crackCount CONSTANT)
  Q_PROPERTY(bool isShattered MEMBER isShattered CONSTANT)

 public:
  CargoBodyState() = default;
  explicit CargoBodyState(const nimbrel::CoopSharedCargoBody& body)
      : currentValueUSD(body.currentValueUSD),
        integrity01(body.integrity01),
        crackCount(body.crackCount),
        isShattered(body.isShattered) {}

  qint64 currentValueUSD = 0;
  float integrity01 = 1.0f;
  qint64 crackCount = 0;
  bool isShattered = false;

  friend bool operator==(const CargoBodyState&, const CargoBodyState&) = default;
};

}  // namespace cragline

Q_DECLARE_METATYPE(cragline::CargoBodyState)
