// The voice tests run in a private home (settings and portfolio stores of their own) with an
// event loop for the speech engine's signals.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "scratch_home.h"

int main(int argc, char** argv) {
  nimbrel::testing::ScratchHome home;
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
