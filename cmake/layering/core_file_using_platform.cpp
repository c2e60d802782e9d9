// A core file that includes a platform header: must not compile with the core layer's include
// folders.
#include "platform/util/system_memory.h"

int main() {
  return 0;
}
