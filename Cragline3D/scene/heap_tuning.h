// Process-wide allocator settings for a window that renders the scene. Call once, first thing
// in main(), in every program that shows the game window.
#pragma once

namespace cragline {

// Mesa's software rasteriser allocates and frees megabytes of vertex and bin buffers every frame
// on the render thread. By default glibc hands the freed top of that thread's heap back to the
// kernel at once, so the next frame faults every page in again; under llvmpipe that churn cost
// about a third of the frame time and made the frame rate swing by 2x from run to run. This
// keeps a 64 MiB pad at the top of each heap, so those pages stay resident.
void keepPerFrameBuffersResident();

}  // namespace cragline
