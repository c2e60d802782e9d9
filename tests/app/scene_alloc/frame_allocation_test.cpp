// The frame task (store step, debris step, node sync) allocates nothing once running.
// Qt's render loop registers one timer record when a window first asks for its next frame;
// that belongs to the loop, not to the task, so each counted task runs with the next frame
// already requested, as it is whenever anything else in the window has changed.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "scene_window_fixture.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace cragline {
namespace {

TEST(SceneFrameAllocations, SteadyStateFrameTaskAllocatesNothing) {
  testing::SceneWindow scene;
  ASSERT_TRUE(scene.open());
  // Warm up through rendered frames, then a gust so the rockfall burst's one-off
  // allocations are behind us too.
  for (int i = 0; i < 10; ++i) {
    scene.frames(12);
    scene.grab();
  }
  scene.store->triggerAlpineGustAndRockfall();
  scene.frames(5);
  scene.grab();

  long perRound[8] = {};
  for (long& count : perRound) {
    for (int i = 0; i < 25; ++i) {
      scene.window->update();
      const nimbrel::testing::AllocationScope scope;
      scene.frame();
      count += static_cast<long>(scope.count());
      QCoreApplication::processEvents();
    }
    scene.grab();  // a rendered frame between rounds, as in the running game
  }
  for (long count : perRound) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace cragline
