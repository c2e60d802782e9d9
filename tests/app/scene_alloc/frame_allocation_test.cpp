// The frame task (store step, debris step, node sync) allocates nothing once running.
// Qt's render loop registers one timer record when a window first asks for its next frame;
// that belongs to the loop, not to the task, so each counted task runs with the next frame
// already requested, as it is whenever anything else in the window has changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "scene_window_fixture.h"

Q_IMPORT_QML_PLUGIN(Cragline3DPlugin)

namespace {
// Counted on the thread that sets the flag only: the render thread allocates freely.
thread_local bool g_counting = false;
thread_local long g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_counting) ++g_allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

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
    g_allocations = 0;
    for (int i = 0; i < 25; ++i) {
      scene.window->update();
      g_counting = true;
      scene.frame();
      g_counting = false;
      QCoreApplication::processEvents();
    }
    count = g_allocations;
    scene.grab();  // a rendered frame between rounds, as in the running game
  }
  for (long count : perRound) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace cragline
