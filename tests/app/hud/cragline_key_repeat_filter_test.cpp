// A held key acts once: the release/press pairs that X11 may deliver for a held key's repeats
// (one timestamp for both) reach the root view as auto-repeats, while a real second press still
// acts. Every event goes to the real window, as the platform would send it.
#include <gtest/gtest.h>

#include <QTest>

#include "root_view_fixture.h"

namespace {

using cragline::testing::RootView;

// Longer than the shortcut router's debounce, so the router never hides a second action.
constexpr int kPastDebounceMs = 200;

TEST_F(RootView, HeldKeyPlacesOnePitonThroughReleasePressPairs) {
  quint64 t = 50'000;
  sendKey(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), t);
  EXPECT_EQ(store_.pitonCount(), 4);
  // Held for about 3 s: the repeats come as release/press pairs, each pair with one timestamp.
  for (int repeat = 0; repeat < 4; ++repeat) {
    QTest::qWait(kPastDebounceMs);
    t += 700;
    sendKey(QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), t);
    const bool accepted = sendKey(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), t);
    EXPECT_FALSE(accepted) << "a repeat is no shortcut and travels on";
    EXPECT_EQ(store_.pitonCount(), 4) << "after repeat " << repeat;
  }
  sendKey(QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), t + 40);
  EXPECT_EQ(store_.pitonCount(), 4);
}

TEST_F(RootView, OnlyTheSameKeyAtTheReleaseTimeIsARepeat) {
  struct Case {
    const char* name;
    Qt::Key released;
    const char* releasedText;
    quint64 pressDelayMs;  // from the release's timestamp to the press's
    bool pressActs;
  };
  const Case cases[] = {
      {"the same key at the same time: held", Qt::Key_1, "1", 0, false},
      {"the same key a millisecond later: pressed again", Qt::Key_1, "1", 1, true},
      {"another key released at the same time: a new press", Qt::Key_X, "x", 0, true},
  };
  quint64 t = 90'000;
  int pitons = store_.pitonCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sendKey(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), t);
    ASSERT_EQ(store_.pitonCount(), ++pitons);
    QTest::qWait(kPastDebounceMs);
    t += 500;
    sendKey(QEvent::KeyRelease, c.released, QString::fromLatin1(c.releasedText), t);
    sendKey(QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), t + c.pressDelayMs);
    EXPECT_EQ(store_.pitonCount(), pitons + (c.pressActs ? 1 : 0));
    pitons = store_.pitonCount();
    sendKey(QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), t + 600);
    QTest::qWait(kPastDebounceMs);
    t += 1000;
  }
}

}  // namespace
