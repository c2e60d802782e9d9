/*
 * Turns button presses, toast requests and visits from QML into calls on a foley player, a toast
 * schedule and a portfolio graph. The toast schedule holds the text and its deadline, and one
 * single-shot timer is re-armed after each change to it. Every reading of the time goes through
 * clock_, so deadlines and remaining waits share one time base.
 */
#include "platform/input/nimbrel_control_pill_model.h"

#include <time.h>

#include <QVariantMap>
#include <cmath>

#include "core/input/control_pill_buttons.h"
#include "core/portfolio/nimbrel_app_id.h"
#include "platform/foley/nimbrel_sound_fab3_foley.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"

namespace nimbrel {

namespace {

// The view's length is passed on because a string_view need not end in a null.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

double NimbrelControlPillModel::continuousSeconds() {
  // CLOCK_BOOTTIME includes time spent suspended, which CLOCK_MONOTONIC leaves out on Linux. A
  // reading of 5 s and 250,000,000 ns gives 5.25.
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

NimbrelControlPillModel::NimbrelControlPillModel(QObject* parent) : QObject(parent) {
  toastTimer_.setSingleShot(true);
  toastTimer_.setTimerType(Qt::PreciseTimer);
  connect(&toastTimer_, &QTimer::timeout, this, &NimbrelControlPillModel::expireToasts);
}

void NimbrelControlPillModel::setAppID(const QString& appID) {
  if (appID == appID_) return;
  // The text is stored even when it names no app; appDisplayName() is then empty and recordVisit()
  // returns false.
  appID_ = appID;
  emit appIDChanged();
}

QString NimbrelControlPillModel::appDisplayName() const {
  const auto app = appIDFromRawValue(appID_.toStdString());
  return app ? qs(displayName(*app)) : QString();
}

QVariantList NimbrelControlPillModel::buttons() const {
  QVariantList list;
  for (const ControlPillButton& button : kControlPillButtons) {
    list.push_back(QVariantMap{{"symbol", qs(button.symbol)},
                               {"accessibilityLabel", qs(button.accessibilityLabel)},
                               {"cue", qs(rawValue(button.cue))},
                               {"haptic", qs(rawValue(button.haptic))},
                               {"sheetFlag", qs(sheetFlagName(button.sheet))}});
  }
  return list;
}

QString NimbrelControlPillModel::toastText() const {
  return toast_.text() ? QString::fromStdString(*toast_.text()) : QString();
}

void NimbrelControlPillModel::setClock(Clock clock) {
  // An empty function restores the default clock, so clock_ can be called without a check. The
  // timer is armed again because its wait was worked out on the previous clock.
  clock_ = clock ? std::move(clock) : Clock(&NimbrelControlPillModel::continuousSeconds);
  armToastTimer();
}

NimbrelSoundFab3Foley& NimbrelControlPillModel::foley() {
  return foley_ ? *foley_ : NimbrelSoundFab3Foley::shared();
}

QString NimbrelControlPillModel::press(int index) {
  if (index < 0 || std::size_t(index) >= kControlPillButtons.size()) return {};
  const ControlPillButton& button = kControlPillButtons[std::size_t(index)];
  foley().play(button.cue, button.haptic);
  return qs(sheetFlagName(button.sheet));
}

void NimbrelControlPillModel::playResultCue() {
  foley().play(SoundFab3FoleyCue::uiGlassConfirm, NimbrelHapticSignature::successChime);
}

void NimbrelControlPillModel::flashToast(const QString& text) {
  // Compared before flash() replaces the text. Flashing the same text again still reaches the
  // schedule with a new time, but emits no toastChanged.
  const bool changed = !toast_.text() || *toast_.text() != text.toStdString();
  toast_.flash(text.toStdString(), clock_());
  if (changed) emit toastChanged();
  armToastTimer();
}

void NimbrelControlPillModel::expireToasts() {
  if (toast_.expire(clock_())) emit toastChanged();
  // Armed again whether or not something expired, since the single-shot timer may just have fired
  // with a deadline still ahead.
  armToastTimer();
}

void NimbrelControlPillModel::armToastTimer() {
  const auto due = toast_.nextDeadline();
  if (!due) {
    toastTimer_.stop();
    return;
  }
  // Rounded up, so the timer never wakes before the clear is due by the real clock.
  const double wait = std::max(0.0, *due - clock_());
  // With 1.2344 s left the timer gets 1235 ms; an overdue deadline gives 0 and fires on the next
  // pass of the event loop.
  toastTimer_.start(int(std::ceil(wait * 1000.0)));
}

bool NimbrelControlPillModel::recordVisit() {
  const auto app = appIDFromRawValue(appID_.toStdString());
  if (!app) return false;
  (graph_ ? *graph_ : NimbrelPortfolioGraph::shared()).recordVisit(*app);
  return true;
}

}  // namespace nimbrel
