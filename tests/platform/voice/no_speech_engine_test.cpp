// With no speech engine at all (Qt finds no text-to-speech plugin), replies are silent: speak
// and executePhrase with a spoken reply work as ever, and one line on stderr says why.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <algorithm>
#include <string>

#include "platform/voice/nimbrel_offline_voice_director.h"
#include "scratch_home.h"

namespace nimbrel {
namespace {

TEST(NoSpeechEngine, RepliesAreSilentAndSaySoOnce) {
  ASSERT_TRUE(QTextToSpeech::availableEngines().isEmpty());
  ::testing::internal::CaptureStderr();
  NimbrelOfflineVoiceDirector first(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  NimbrelOfflineVoiceDirector second(NimbrelAppID::tidewatch, VoiceAppDomain::cragline);
  first.speak("Belay locked!");
  const auto r = first.executePhrase("Haul supply pack", true);
  second.speak("Incoming forty-knot alpine crosswind gust!");
  QCoreApplication::processEvents();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(r.actionID, "haul_pack");
  EXPECT_EQ(first.lastReply(), "Hauling fragile expedition gear pack up the cliff line.");
  EXPECT_EQ(first.synthesizer(), nullptr);
  EXPECT_EQ(second.synthesizer(), nullptr);
  EXPECT_NE(err.find("Spoken replies are off"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
  nimbrel::testing::ScratchHome home;
  QCoreApplication app(argc, argv);
  // Qt looks for plugins only in an empty folder: no speech engine exists for this program.
  QTemporaryDir noPlugins;
  QCoreApplication::setLibraryPaths({noPlugins.path()});
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
