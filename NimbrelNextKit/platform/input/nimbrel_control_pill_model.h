// The state behind the kit's control pill: its five buttons with the cue each plays, the toast
// under the pill, and the visit its app records in the studio profile when the pill comes on
// screen. The sheets themselves are the QML pill's. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <functional>

#include "core/input/pill_toast_schedule.h"

namespace nimbrel {

class NimbrelSoundFab3Foley;
class NimbrelPortfolioGraph;

class NimbrelControlPillModel : public QObject {
  Q_OBJECT
  // The app, by raw value ("com.nimbrel.tidewatch"), and its display name ("Tidewatch 3D"; empty
  // for a text that is no app's raw value).
  Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY appIDChanged)
  Q_PROPERTY(QString appDisplayName READ appDisplayName NOTIFY appIDChanged)
  // Left to right, each as a map: symbol, accessibilityLabel, cue, haptic, sheetFlag.
  Q_PROPERTY(QVariantList buttons READ buttons CONSTANT)
  // The toast under the pill: whether one is shown, and its text.
  Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)
  Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)

 public:
  // Seconds on a clock that keeps counting while the machine sleeps.
  using Clock = std::function<double()>;
  static double continuousSeconds();

  explicit NimbrelControlPillModel(QObject* parent = nullptr);

  QString appID() const { return appID_; }
  void setAppID(const QString& appID);
  QString appDisplayName() const;
  QVariantList buttons() const;
  bool hasToast() const { return toast_.text().has_value(); }
  QString toastText() const;

  // The clock the toast is timed on; continuousSeconds() unless set. A timer wakes the pill
  // when the next clear is due by the real clock; expireToasts() checks at any other moment.
  void setClock(Clock clock);
  // The player of the cues; the process-wide player unless set.
  void setFoleyPlayer(NimbrelSoundFab3Foley* player) { foley_ = player; }
  // Where visits are recorded; the process-wide graph unless set.
  void setPortfolioGraph(NimbrelPortfolioGraph* graph) { graph_ = graph; }

  // Plays the cue of the button at `index` and returns the flag that presents its sheet
  // ("showVoiceSheet", ...); empty for an index that names no button.
  Q_INVOKABLE QString press(int index);
  // The cue of a result that came back from a sheet: the glass confirmation with the success
  // chime.
  Q_INVOKABLE void playResultCue();
  // Shows `text` under the pill, for PillToastSchedule::kHoldSeconds unless another replaces it.
  Q_INVOKABLE void flashToast(const QString& text);
  // Clears the toasts whose time is up by the clock.
  Q_INVOKABLE void expireToasts();
  // Merges one visit of the app into the studio profile (which saves it) and evaluates the
  // result, which is not kept. False when appID names no app.
  Q_INVOKABLE bool recordVisit();

 signals:
  void appIDChanged();
  void toastChanged();

 private:
  NimbrelSoundFab3Foley& foley();
  void armToastTimer();

  QString appID_;
  PillToastSchedule toast_;
  Clock clock_ = &NimbrelControlPillModel::continuousSeconds;
  QTimer toastTimer_;
  NimbrelSoundFab3Foley* foley_ = nullptr;
  NimbrelPortfolioGraph* graph_ = nullptr;
};

}  // namespace nimbrel
