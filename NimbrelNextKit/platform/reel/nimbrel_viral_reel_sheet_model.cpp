/*
 * Drives a reel export from the interface thread and hands its outcome back to the sheet's
 * properties. exportNow() copies the inputs into a request and starts a thread, which never reads
 * the model's fields; it only queues calls to the apply methods on this object. Each queued call
 * carries the generation its render started in, and the apply methods drop it once startFresh()
 * has moved on. Setters signal only real changes, so bindings see each transition once.
 */
#include "platform/reel/nimbrel_viral_reel_sheet_model.h"

#include "core/foley/foley_cue.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/reel/nimbrel_viral_clip_exporter.h"
#include "platform/reel/show_in_file_manager.h"
#include "platform/util/system_clipboard.h"

namespace nimbrel {

// One export thread with its end flag. The flag is declared before the thread, so it is destroyed
// after the jthread has joined and the thread's last write still lands in live memory.
struct NimbrelViralReelSheetModel::Render {
  std::atomic<bool> finished{false};
  std::jthread thread;
};

NimbrelViralReelSheetModel::NimbrelViralReelSheetModel(QObject* parent)
    : QObject(parent), accent_(QColor::fromRgbF(0.39f, 0.82f, 1.0f)) {}

NimbrelViralReelSheetModel::~NimbrelViralReelSheetModel() {
  // Joined here, before any member goes: the threads post back to this object until they end.
  for (auto& render : renders_) render->thread.request_stop();
  // Destroying a jthread joins it. Every render was asked to stop beforehand, so they wind down
  // together instead of one after another.
  renders_.clear();
}

void NimbrelViralReelSheetModel::setAppName(const QString& name) {
  if (name == appName_) return;
  appName_ = name;
  emit appNameChanged();
}

void NimbrelViralReelSheetModel::setSubtitle(const QString& subtitle) {
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  emit subtitleChanged();
}

void NimbrelViralReelSheetModel::setAccent(const QColor& accent) {
  if (accent == accent_) return;
  accent_ = accent;
  emit accentChanged();
}

QString NimbrelViralReelSheetModel::receiptLine() const {
  // The qualified name picks the free function; unqualified, it would find this member, which
  // takes no argument.
  return receipt_ ? QString::fromStdString(nimbrel::receiptLine(*receipt_)) : QString();
}

QUrl NimbrelViralReelSheetModel::fileUrl() const {
  return receipt_ ? QUrl::fromLocalFile(filePath()) : QUrl();
}

QString NimbrelViralReelSheetModel::filePath() const {
  return receipt_ ? QString::fromStdString(receipt_->fileURL.string()) : QString();
}

void NimbrelViralReelSheetModel::exportNow() {
  // A receipt blocks a new export until startFresh() clears it. After a failure or a cancel
  // neither condition holds, so the user can try again.
  if (isExporting_ || receipt_) return;
  setErrorText({});
  setFramesDone(0);
  setExporting(true);
  forgetFinishedRenders();

  ReelExportRequest request;
  request.title = appName_.toStdString();
  request.subtitle = subtitle_.toStdString();
  // The reel's accent is fixed here; accent_ does not reach the request.
  request.accentRGB = {0.08, 0.88, 0.78};
  if (capture_) {
    // The capture runs here, before the thread starts, so it may touch the interface.
    if (auto image = capture_()) request.sourceSnapshot = std::move(*image);
  }
  request.width = kWidth;
  request.height = kHeight;
  request.fps = kFps;
  request.frameCount = kFrameCount;
  request.outputURL = output_;

  // Copied by value because startFresh() changes generation_ on the interface thread while the
  // render may still run.
  const std::uint64_t generation = generation_;
  auto render = std::make_unique<Render>();
  // Moving the unique_ptr into the list below does not move the Render itself, so this address
  // stays valid for the thread.
  std::atomic<bool>* finished = &render->finished;
  render->thread = std::jthread([this, request = std::move(request), generation,
                                 finished](std::stop_token stop) {
    const auto post = [this](auto&& apply) {
      // Queued calls from one thread reach the same receiver in order, so all progress arrives
      // before the outcome.
      QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    };
    try {
      const ViralClipExportReceipt receipt = NimbrelViralClipExporter::exportVerticalReel(
          request, stop, [this, generation, post](std::int64_t done, std::int64_t) {
            post([this, generation, frames = static_cast<int>(done)] { applyProgress(generation, frames); });
          });
      post([this, generation, receipt] { applyReceipt(generation, receipt); });
    } catch (const NimbrelViralClipCancelled&) {
      post([this, generation] { applyCancelled(generation); });
    } catch (const std::exception& e) {
      post([this, generation, text = QString::fromUtf8(e.what())] { applyFailure(generation, text); });
    }
    *finished = true;
  });
  // The newest render must stay last, since cancelExport() stops the one at the back.
  renders_.push_back(std::move(render));
}

void NimbrelViralReelSheetModel::cancelExport() {
  if (!isExporting_ || renders_.empty()) return;
  // This only asks. isExporting_ stays true until the thread's outcome arrives, which can still be
  // a receipt if the render completes first.
  renders_.back()->thread.request_stop();
  setCancelling(true);
}

bool NimbrelViralReelSheetModel::shareVideo() {
  if (!receipt_) return false;
  const QString file = filePath();
  if (fileManager_) {
    fileManager_(file);
  } else {
    showInFileManager(file);
  }
  return copyToSystemClipboard(fileUrl().toString(QUrl::FullyEncoded));
}

void NimbrelViralReelSheetModel::startFresh() {
  // A render started in generation 0 still posts 0; with generation_ now 1, its receipt, error or
  // progress no longer matches and is ignored.
  ++generation_;
  if (receipt_) {
    receipt_.reset();
    emit receiptChanged();
  }
  setErrorText({});
  setFramesDone(0);
  setCancelling(false);
  setExporting(false);
}

void NimbrelViralReelSheetModel::applyProgress(std::uint64_t generation, int framesDone) {
  if (generation == generation_ && isExporting_) setFramesDone(framesDone);
}

void NimbrelViralReelSheetModel::applyReceipt(std::uint64_t generation,
                                              const ViralClipExportReceipt& receipt) {
  if (generation != generation_) return;
  // The receipt is set before isExporting_ drops, so a listener never sees an idle sheet without
  // its result.
  receipt_ = receipt;
  emit receiptChanged();
  setCancelling(false);
  setExporting(false);
  (foley_ ? *foley_ : NimbrelSoundFab3Foley::shared()).play(SoundFab3FoleyCue::uiGlassConfirm);
  emit exportFinished();
}

void NimbrelViralReelSheetModel::applyFailure(std::uint64_t generation, const QString& description) {
  if (generation != generation_) return;
  setErrorText(description);
  setCancelling(false);
  setExporting(false);
}

void NimbrelViralReelSheetModel::applyCancelled(std::uint64_t generation) {
  if (generation != generation_) return;
  setFramesDone(0);
  setCancelling(false);
  setExporting(false);
}

void NimbrelViralReelSheetModel::setExporting(bool exporting) {
  if (exporting == isExporting_) return;
  isExporting_ = exporting;
  emit isExportingChanged();
}

void NimbrelViralReelSheetModel::setCancelling(bool cancelling) {
  if (cancelling == isCancelling_) return;
  isCancelling_ = cancelling;
  emit isCancellingChanged();
}

void NimbrelViralReelSheetModel::setErrorText(const QString& text) {
  if (text == errorText_) return;
  errorText_ = text;
  emit errorTextChanged();
}

void NimbrelViralReelSheetModel::setFramesDone(int frames) {
  if (frames == framesDone_) return;
  framesDone_ = frames;
  emit framesDoneChanged();
}

void NimbrelViralReelSheetModel::forgetFinishedRenders() {
  // The flag is the thread's last write, so the join caused by removing an entry hardly waits.
  // Renders still running stay in the list.
  renders_.remove_if([](const auto& render) { return render->finished.load(); });
}

}  // namespace nimbrel
