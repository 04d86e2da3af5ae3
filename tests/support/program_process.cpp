/*
 * Prepares the environment a test starts the program in, then collects its exit code and output;
 * starting the process is left to the caller.
 */
#include "program_process.h"

#include <QDir>

QProcessEnvironment headlessEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("DISPLAY", "");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    env.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
    return env;
}

ProgramResult finishProgram(QProcess& p, int timeoutMs)
{
    ProgramResult r;
    // On a time-out or a crash the result keeps exitCode -1 and both texts stay empty, whatever
    // was written.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
