// nimbrel-kit: the kit's operations for scripts and for people building other apps on the kit.
// Output is compact JSON on stdout; errors go to stderr with exit status 1.
#include "command_registry.h"

int main(int argc, char** argv) {
  return nimbrel::cli::runCommandLine("nimbrel-kit", argc, argv, {}, NIMBREL_KIT_VERSION);
}
