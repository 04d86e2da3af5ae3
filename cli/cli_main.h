#pragma once
// A job without a window, run from a terminal, a script or a timer.

#include <QStringList>

namespace cli {

// `args`: the command line without the program's name and Qt's own options.
// Runs under a QCoreApplication that exists already; returns the exit code.
int run(const QStringList& args);

} // namespace cli
