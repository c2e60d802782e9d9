/*
 * Raises glibc's heap top padding to 64 << 20 = 67,108,864 bytes.
 */
#include "scene/heap_tuning.h"

#include <malloc.h>

namespace cragline {

void keepPerFrameBuffersResident() {
  mallopt(M_TOP_PAD, 64 << 20);
}

}  // namespace cragline
