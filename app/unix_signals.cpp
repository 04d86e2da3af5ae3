#include "app/unix_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_write_end = -1;

extern "C" void on_termination(int sig)
{
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    // Non-blocking: with the pipe full a quit is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(g_write_end, &byte, 1);
    errno = saved;
}

} // namespace

namespace unix_signals {

bool quit_on_termination()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_write_end = fds[1];

    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [read_end = fds[0]] {
        char bytes[16];
        while (::read(read_end, bytes, sizeof bytes) > 0) {
        }
        // exit(), not quit(): quit() closes the windows first, and a window
        // asks before it closes mid-job; a signal ends the program at once.
        QCoreApplication::exit(0);
    });

    struct sigaction sa {};
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: a signal must not turn into an I/O error elsewhere.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

} // namespace unix_signals
