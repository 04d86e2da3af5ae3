#pragma once
// SIGTERM, SIGINT and SIGHUP end the program without asking, even mid-job:
// the event loop returns, and the window's destructor cancels the transfer
// and removes its temporary file. A signal handler may do next to nothing, so
// it only writes a byte to a pipe that the main thread watches.

namespace unix_signals {

// Call once, after the application object exists. False when the pipe could
// not be made; the signals then keep their default action.
bool quit_on_termination();

} // namespace unix_signals
