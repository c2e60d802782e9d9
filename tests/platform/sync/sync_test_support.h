// Shared by the live-sync tests: the Qt application, waiting on the event loop, and blueprints.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <string>

#include "core/blueprint/nimbrel_3d_blueprint.h"

namespace nimbrel::testing {

inline void ensureApplication() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_platform_sync";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
}

// Runs the event loop until `done` holds or `limit` passes; whether it held.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

inline Nimbrel3DBlueprint climbBlueprint(const std::string& title, std::size_t nodes = 0) {
  Nimbrel3DBlueprint b{1,
                       BlueprintSceneKind::defenseArena,
                       title,
                       "alpenglow",
                       {{"altM", 3840.0}, {"pitons", 3.0}, {"windKt", 24.0}},
                       {{"belayLocked", true}},
                       {}};
  for (std::size_t i = 0; i < nodes; ++i) {
    const float f = static_cast<float>(i);
    b.nodes.push_back({"piton_" + std::to_string(i), f * 1.37f - 90.0f, f * 0.71f, 0.0f - f * 0.13f, f * 7.0f,
                       1.0f + f / 997.0f});
  }
  return b;
}

}  // namespace nimbrel::testing
