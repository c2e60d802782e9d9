// A core file that includes a core header: compiles with the core layer's include folders.
#include "core/util/base64.h"

int main() {
  return 0;
}
