#include "app/unix_signals.h"

#include "cli/stop_signals.h"

#include <QCoreApplication>

namespace unix_signals {

bool quit_on_termination()
{
    // exit(), not quit(): quit() closes the windows first, and a window asks
    // before it closes mid-job; a signal ends the program at once.
    return stop_signals::install([](int) { QCoreApplication::exit(0); });
}

} // namespace unix_signals
