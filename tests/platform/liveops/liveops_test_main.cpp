// The live-ops tests' entry point. The portal table takes its preview links from the hub setting
// in force when it is first built; it is built here, before any test points the hub endpoint at
// a local server, so the portals carry the built-in https hub as they do in the game.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/liveops/ecosystem_portals.h"

int main(int argc, char** argv) {
  qunsetenv("NIMBREL_HUB_URL");
  nimbrel::NimbrelEcosystemPortals::allDestinations();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
