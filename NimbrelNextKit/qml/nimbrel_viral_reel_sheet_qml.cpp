/*
 * Bridges a QML function to the model's snapshot callback. The callback reads the stored function
 * when called, so it uses the latest one set.
 */
#include "nimbrel_viral_reel_sheet_qml.h"

#include <QImage>
#include <QLoggingCategory>

namespace nimbrel {

// The model is also the parent, so this object is deleted with it. With another type the cast
// gives null, and the setter only stores the value and signals.
NimbrelViralReelSheetModelCalls::NimbrelViralReelSheetModelCalls(QObject* model)
    : QObject(model), model_(qobject_cast<NimbrelViralReelSheetModel*>(model)) {}

void NimbrelViralReelSheetModelCalls::setCaptureSnapshot(const QJSValue& capture) {
  if (capture.strictlyEquals(capture_)) return;
  const bool hadFunction = capture_.isCallable();
  capture_ = capture;
  if (model_) {
    if (capture_.isCallable()) {
      // Called on the interface thread when a render starts.
      model_->setCaptureSnapshot([this]() -> std::optional<QImage> {
        const QJSValue result = capture_.call();
        if (result.isError()) {
          qWarning().noquote() << "The reel's snapshot function failed:" << result.toString();
          return std::nullopt;
        }
        const QImage image = result.toVariant().value<QImage>();
        // A result that holds no image converts to a null QImage and counts as no snapshot.
        if (image.isNull()) return std::nullopt;
        return image;
      });
    } else if (hadFunction) {
      model_->setCaptureSnapshot({});
    }
  }
  emit captureSnapshotChanged();
}

}  // namespace nimbrel
