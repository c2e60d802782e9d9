// SIGTERM, SIGINT and SIGHUP end the game the way closing its window does: the event loop
// quits, so the window's place is saved and everything shuts down in order (a desktop session
// that logs out sends SIGTERM).
#pragma once

namespace cragline {

// Call once, after the application object exists. False if the signals could not be routed
// (they then end the process as usual).
bool quitOnTerminationSignals();

}  // namespace cragline
