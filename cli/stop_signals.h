#pragma once
// Ctrl+C, SIGTERM and SIGHUP end a job without a window as its Stop does.
// The handler only writes the signal's number to a pipe; the main thread
// reads it and calls back with it, so that the job stops between its events.
// SIGPIPE is ignored: a closed stdout is seen as EPIPE, and ends the job the
// same way (exit code 141, as the shell reports a pipe's end).

#include <functional>

namespace stop_signals {

// Call once, after the application object exists. False when the pipe could
// not be made; the signals then keep their default action.
bool install(std::function<void(int sig)> on_signal);

// Calls back with `sig` as if it had come, once the main thread reads it:
// never from inside what is running now.
void deliver(int sig);

} // namespace stop_signals
