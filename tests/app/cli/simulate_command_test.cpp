// cragline3d simulate as scripts run it: the JSON it prints is the store after the same frames.
#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <nlohmann/json.hpp>

#include "cragline_store.h"

namespace {

// Runs the cragline3d program as a child process and checks its exit code, its JSON on standard
// output and its messages on standard error. The first test plays the same script on a store in
// this process, so values such as rope nodes are compared with live ones and not with stored
// numbers.
struct CommandRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

CommandRun simulate(const QStringList& args) {
  QProcess process;
  // The haul banner groups digits the way the user's locale does; pin it.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL outranks LANG and the single LC_ variables, and insert replaces an inherited value, so
  // the caller's environment cannot change the grouping.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(CRAGLINE3D_EXE), QStringList{QStringLiteral("simulate")} + args);
  // Waiting also drains both pipes into the QProcess, so a long JSON text cannot block the child
  // on a full pipe.
  process.waitForFinished(60000);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

TEST(SimulateCommand, PrintsTheStoreAfterTheScriptedFrames) {
  // The command's store, run in this process with the same script: the JSON must carry the
  // same values.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  cragline::CraglineStore store;
  store.triggerAlpineGustAndRockfall();  // gust@1
  for (int frame = 1; frame <= 40; ++frame) {
    // Actions run before the step of their frame, the piton before the haul as on the command
    // line, so both act on the state that 19 steps have left.
    if (frame == 20) {
      store.placePiton();  // piton@20, given before the gust on the command line
      store.haulExpeditionPack();
    }
    store.step(1.0f / 60.0f);
  }

  const CommandRun run =
      simulate({"--steps", "40", "--action", "piton@20", "--action", "gust@1", "--action", "haul@20"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["altitudeMeters"], 3875);
  EXPECT_EQ(json["pitonCount"], 4);
  EXPECT_EQ(json["belayLocked"], true);
  EXPECT_EQ(json["windKnots"], 48);
  EXPECT_EQ(json["rockfallCounter"], 1);
  EXPECT_EQ(json["haulHeightMeters"].get<float>(), store.haulHeightMeters());
  EXPECT_EQ(json["cargoBody"]["currentValueUSD"], 175000);
  EXPECT_EQ(json["cargoBody"]["crackCount"], 0);
  EXPECT_EQ(json["cargoBody"]["isShattered"], false);
  EXPECT_EQ(json["cargoBody"]["integrity01"].get<float>(), 1.0f);
  // The haul is the last action, so its banner has replaced the piton's.
  EXPECT_EQ(json["statusBanner"], "Hauling $175,000 Expedition Pack Up Pitch!");
  EXPECT_EQ(json["simTime"].get<float>(), store.simTime());
  for (const char* rope : {"climbingRope", "haulRope"}) {
    const auto& nodes = json[rope]["nodes"];
    const auto& expected =
        std::string(rope) == "haulRope" ? store.haulRope().nodes() : store.climbingRope().nodes();
    // The sizes must match before the loop, since json is const and indexing a const array past
    // its end is undefined.
    ASSERT_EQ(nodes.size(), expected.size()) << rope;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Shortest round-trip text: reading it back gives the very same float.
      EXPECT_EQ(nodes[i][0].get<float>(), expected[i].x);
      EXPECT_EQ(nodes[i][1].get<float>(), expected[i].y);
      EXPECT_EQ(nodes[i][2].get<float>(), expected[i].z);
    }
  }
}

TEST(SimulateCommand, ZeroStepsShowsTheWarmedUpStore) {
  const CommandRun run = simulate({"--steps", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["statusBanner"], "3,840 m Summit Pitch · 4P Roped Co-Op Active");
  // The store has already run about 0.4 s before frame 1; the tolerance allows for float rounding.
  EXPECT_NEAR(json["simTime"].get<double>(), 0.4, 1e-5);
  EXPECT_EQ(json["climbingRope"]["nodes"].size(), 14u);
  EXPECT_EQ(json["haulRope"]["nodes"].size(), 10u);
}

TEST(SimulateCommand, BadArgumentsFailWithAMessage) {
  // With five steps the frames run from 1 to 5, so gust@0 and gust@6 lie just outside at either
  // end.
  const QStringList cases[] = {
      {},
      {"--steps"},
      {"--steps", "ten"},
      {"--steps", "-1"},
      {"--steps", "10000001"},
      {"--steps", "5", "extra"},
      {"--steps", "5", "--action", "rappel@2"},
      {"--steps", "5", "--action", "gust"},
      {"--steps", "5", "--action", "gust@0"},
      {"--steps", "5", "--action", "gust@6"},
      {"--steps", "5", "--action", "gust@2x"},
  };
  for (const QStringList& args : cases) {
    const CommandRun run = simulate(args);
    EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("cragline3d simulate: "), std::string::npos) << run.err;
  }
}

}  // namespace
