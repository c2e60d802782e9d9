#include "game_command_line.h"

#include <cstring>

#include "command_registry.h"

namespace cragline {

std::optional<int> runGameCommand(int argc, char** argv) {
  // Options and links (a scheme ends in ':', which no command name holds) are the window's.
  if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0' || std::strchr(argv[1], ':')) return std::nullopt;
  return nimbrel::cli::runCommandLine(
      "cragline3d", argc, argv,
      "usage: cragline3d [options]                 the game window (options: cragline3d --help)\n"
      "       cragline3d <command> [arguments]     a headless command\n");
}

}  // namespace cragline
