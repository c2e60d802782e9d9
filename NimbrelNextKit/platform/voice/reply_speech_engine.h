// The one text-to-speech engine of the process through which every voice director speaks its
// replies: flite (or the first engine installed) in an en-US voice at the replies' rate.
//
// Qt 6.4's flite engine synthesises and plays on a thread of its own, and deleting its audio sink
// there makes the sink's destructor run that thread's pending calls in the middle of the deletion.
// Two ways into that are known to crash: destroying the engine while it still has work queued
// (its thread ends and deletes the active sink, whose destructor then runs the queued stop() on
// the sink being deleted), and stop() followed at once by say() (stop() deletes the sink, and the
// queued say() opens audio on it half-way through). So this engine is never destroyed while the
// application runs, never sent stop(), and never has more than one reply queued:
// - a new reply replaces the one being spoken by being said: the engine restarts its audio
//   output for it, which silences the old reply without deleting anything;
// - a reply asked for while the previous one has not yet begun waits for that one to begin
//   (or fail), and only the newest waiting reply is kept;
// - at application exit the engine is destroyed only when nothing is queued on its thread;
//   otherwise the operating system reclaims it with the process.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextToSpeech>

namespace nimbrel {

class ReplySpeechEngine : public QObject {
  Q_OBJECT

 public:
  // Replies' speaking rate on Qt's scale, where 0 is the engine's normal pace and -1 and 1 are
  // the slowest and fastest. Replies are meant at 0.51 on a 0…1 scale whose normal pace is 0.5;
  // the two scales are matched at their normal paces and ends, qtRate = 2 × (rate − 0.5), so
  // 0.51 becomes 0.02: a touch quicker than normal.
  static constexpr double kSpeechRate = 2.0 * (0.51 - 0.5);

  // The process's engine, made on first use. Its engine() is null when no text-to-speech engine
  // is installed; the first call then says so in one line on stderr.
  static ReplySpeechEngine& shared();

  QTextToSpeech* engine() const { return engine_; }
  // Speaks `text`, cutting off the reply in progress. Does nothing without an engine.
  void say(const QString& text);
  // Whether nothing is queued on the engine's thread: every reply asked for has begun (or failed)
  // and none is waiting.
  bool isIdle() const { return !awaitingStart_ && pending_.isEmpty(); }

 private:
  ReplySpeechEngine();
  void onStateChanged();
  void sayNow(const QString& text);
  static void releaseAtExit();

  QPointer<QTextToSpeech> engine_;
  bool awaitingStart_ = false;  // a say() has been sent and the engine has not answered it yet
  QString pending_;             // the newest reply waiting for that answer
};

}  // namespace nimbrel
