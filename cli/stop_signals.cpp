/*
 * Carries signals from the handler to the event loop through a pipe: on_stop_signal() writes the
 * number as one byte, and the notifier made by install() reads it and calls back. deliver() sends
 * a signal raised by the program itself the same way.
 */
#include "cli/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_write_end = -1;

extern "C" void on_stop_signal(int sig)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    // Non-blocking: with the pipe full a stop is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(g_write_end, &byte, 1);
    errno = saved;
}

} // namespace

namespace stop_signals {

bool install(std::function<void(int sig)> on_signal)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_write_end = fds[1];

    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [read_end = fds[0], on_signal = std::move(on_signal)] {
                         char bytes[16];
                         ssize_t n = 0;
                         int sig = 0;
                         // Reads until the non-blocking pipe is empty, so signals that came
                         // together make one callback.
                         while ((n = ::read(read_end, bytes, sizeof bytes)) > 0)
                             if (sig == 0)
                                 sig = bytes[0];   // the first one decides the exit code
                         if (sig != 0)
                             on_signal(sig);
                     });

    // The handlers go in after g_write_end is set, so that they have a descriptor to write to.
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

void deliver(int sig)
{
    if (g_write_end >= 0)
        on_stop_signal(sig);
}

} // namespace stop_signals
