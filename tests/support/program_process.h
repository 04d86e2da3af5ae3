#pragma once
// The built program run as a process by the command-line tests: with no
// display, its settings and history in a folder of the test's own.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

struct ProgramResult {
    int exitCode = -1;   // -1: it did not end, or ended by a signal
    QString out;
    QString err;
};

// The test's environment with no display or platform, and HOME, settings
// (XDG_CONFIG_HOME) and history (XDG_DATA_HOME) under `home`, never the user's.
QProcessEnvironment headlessEnvironment(const QString& home);

// Waits up to `timeoutMs` for the started `p` to end, and reads what it wrote.
ProgramResult finishProgram(QProcess& p, int timeoutMs);
