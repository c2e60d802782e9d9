// The state behind the reel sheet: one render of the sheet's 9:16 reel (1080 x 1920, 60 fps,
// 90 frames, into the temporary folder) at a time, its progress, and then either the receipt
// with a way to share the file or the error. The export runs on its own thread; its progress
// and result come back on the interface thread, where a finished render plays the glass
// confirmation cue once. Interface thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>

#include "core/reel/viral_clip_export_receipt.h"

namespace nimbrel {

class NimbrelSoundFab3Foley;

class NimbrelViralReelSheetModel : public QObject {
  Q_OBJECT
  // Inputs, fixed while the sheet is shown: the title, a subtitle kept but not shown, and the
  // tint of the header symbol and the prominent buttons.
  Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
  Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY subtitleChanged)
  Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)

  Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
  // True from a cancel until the render has stopped.
  Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY isCancellingChanged)
  Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY receiptChanged)
  // "1080x1920 · 60 fps HEVC · 598 KB (2.31s)"; empty without a receipt.
  Q_PROPERTY(QString receiptLine READ receiptLine NOTIFY receiptChanged)
  Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY receiptChanged)
  Q_PROPERTY(QString filePath READ filePath NOTIFY receiptChanged)
  // Empty while there is no error.
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(int framesDone READ framesDone NOTIFY framesDoneChanged)
  Q_PROPERTY(int frameTotal READ frameTotal CONSTANT)

 public:
  static constexpr int kWidth = 1080;
  static constexpr int kHeight = 1920;
  static constexpr int kFps = 60;
  static constexpr int kFrameCount = 90;

  using SnapshotSource = std::function<std::optional<QImage>()>;
  using FileManager = std::function<void(const QString& localFile)>;

  explicit NimbrelViralReelSheetModel(QObject* parent = nullptr);
  // Stops renders still running and waits for them; their partial files are removed.
  ~NimbrelViralReelSheetModel() override;

  QString appName() const { return appName_; }
  void setAppName(const QString& name);
  QString subtitle() const { return subtitle_; }
  void setSubtitle(const QString& subtitle);
  QColor accent() const { return accent_; }
  void setAccent(const QColor& accent);

  bool isExporting() const { return isExporting_; }
  bool isCancelling() const { return isCancelling_; }
  bool hasReceipt() const { return receipt_.has_value(); }
  const std::optional<ViralClipExportReceipt>& receipt() const { return receipt_; }
  QString receiptLine() const;
  QUrl fileUrl() const;
  QString filePath() const;
  QString errorText() const { return errorText_; }
  int framesDone() const { return framesDone_; }
  int frameTotal() const { return kFrameCount; }

  // Renders the current view for the reel; without one, or when it gives no image, the reel
  // shows the accent backdrop.
  void setCaptureSnapshot(SnapshotSource capture) { capture_ = std::move(capture); }
  // Where renders are written; none (the default) makes a new file in the temporary folder.
  void setOutputURL(std::optional<std::filesystem::path> output) { output_ = std::move(output); }
  // The player of the confirmation cue; the process-wide player unless set.
  void setFoleyPlayer(NimbrelSoundFab3Foley* player) { foley_ = player; }
  // Shows a file in the file manager; showInFileManager unless set.
  void setFileManager(FileManager show) { fileManager_ = std::move(show); }

  // Starts one render, unless one is running or the receipt is already there.
  Q_INVOKABLE void exportNow();
  // Stops the running render at its next frame; it leaves no file and the sheet returns to idle.
  Q_INVOKABLE void cancelExport();
  // Shows the finished file in the file manager and puts its URI on the clipboard (and the
  // primary selection). True when the URI reached the clipboard.
  Q_INVOKABLE bool shareVideo();
  // A fresh presentation: idle, no receipt, no error. A render still running carries on, but
  // its result no longer reaches this state.
  Q_INVOKABLE void startFresh();

 signals:
  void appNameChanged();
  void subtitleChanged();
  void accentChanged();
  void isExportingChanged();
  void isCancellingChanged();
  void receiptChanged();
  void errorTextChanged();
  void framesDoneChanged();
  // A render ended with a receipt (after the state changed and the cue played).
  void exportFinished();

 private:
  struct Render;

  void applyProgress(std::uint64_t generation, int framesDone);
  void applyReceipt(std::uint64_t generation, const ViralClipExportReceipt& receipt);
  void applyFailure(std::uint64_t generation, const QString& description);
  void applyCancelled(std::uint64_t generation);
  void setExporting(bool exporting);
  void setCancelling(bool cancelling);
  void setErrorText(const QString& text);
  void setFramesDone(int frames);
  void forgetFinishedRenders();

  QString appName_;
  QString subtitle_;
  QColor accent_;
  bool isExporting_ = false;
  bool isCancelling_ = false;
  std::optional<ViralClipExportReceipt> receipt_;
  QString errorText_;
  int framesDone_ = 0;

  SnapshotSource capture_;
  std::optional<std::filesystem::path> output_;
  NimbrelSoundFab3Foley* foley_ = nullptr;
  FileManager fileManager_;

  // Each presentation's state has its own number; a render reports to the state it started in.
  std::uint64_t generation_ = 0;
  // Renders not yet joined: the current one last; earlier ones may still run on after
  // startFresh().
  std::list<std::unique_ptr<Render>> renders_;
};

}  // namespace nimbrel
