#include "game_command_line.h"

#include "command_registry.h"

namespace cragline {

std::optional<int> runGameCommand(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0') return std::nullopt;
  return nimbrel::cli::runCommandLine(
      "cragline3d", argc, argv,
      "usage: cragline3d [options]                 the game window (options: cragline3d --help)\n"
      "       cragline3d <command> [arguments]     a headless command\n");
}

}  // namespace cragline
