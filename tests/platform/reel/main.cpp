// The reel tests: the exporter with the real encoder, and the sheet's model with an event loop,
// the clipboard and a private session bus for the file-manager call.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "private_session_bus.h"

nimbrel::testing::PrivateSessionBus* gSessionBus = nullptr;

int main(int argc, char** argv) {
  nimbrel::testing::PrivateSessionBus bus;
  gSessionBus = &bus;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
