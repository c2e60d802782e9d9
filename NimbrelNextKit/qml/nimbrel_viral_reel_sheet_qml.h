// The reel sheet's model in QML, under its own name: created by NimbrelViralReelSheet or handed
// in from C++ (where the snapshot source, the output and the file manager are set). In QML the
// snapshot source is `captureSnapshot`, a function that returns an image (a QImage handed out by
// C++) or nothing.
#pragma once

#include <QtQml/qqml.h>

#include <QJSValue>
#include <QObject>

#include "platform/reel/nimbrel_viral_reel_sheet_model.h"

namespace nimbrel {

class NimbrelViralReelSheetModelCalls : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QJSValue captureSnapshot READ captureSnapshot WRITE setCaptureSnapshot NOTIFY captureSnapshotChanged)

 public:
  explicit NimbrelViralReelSheetModelCalls(QObject* model);

  QJSValue captureSnapshot() const { return capture_; }
  // A function replaces the model's snapshot source; anything else removes a function set before
  // (a source set from C++ stays until then).
  void setCaptureSnapshot(const QJSValue& capture);

 signals:
  void captureSnapshotChanged();

 private:
  NimbrelViralReelSheetModel* model_;
  QJSValue capture_;
};

struct NimbrelViralReelSheetModelForeign {
  Q_GADGET
  QML_FOREIGN(nimbrel::NimbrelViralReelSheetModel)
  QML_NAMED_ELEMENT(NimbrelViralReelSheetModel)
  QML_EXTENDED(nimbrel::NimbrelViralReelSheetModelCalls)
};

}  // namespace nimbrel
