// The game's own commands: `cragline3d simulate ...`, `cragline3d blueprint ...` and
// `cragline3d help`. They run headless (no window, no display) and print JSON.
#pragma once

#include <optional>

namespace cragline {

// When the first argument names a command (any word that is neither an option nor a link), runs
// it and gives the exit status; otherwise nothing, and the game window starts as usual. Call it
// first in main(), before any application object exists.
std::optional<int> runGameCommand(int argc, char** argv);

}  // namespace cragline
