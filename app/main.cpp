// The program's command: answers --help and --version, runs a job without a
// window when given addresses, and otherwise becomes the window. The window
// is a program of its own, so that a job from a script or a timer starts
// without loading the window's libraries.

#include "app/command_line.h"
#include "app/leave.h"
#include "cli/cli_main.h"
#include "words/failure_text.h"
#include "words/system_error.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The window's program: beside this one in the build folder, in the
// package's own folder once installed.
std::string window_program()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string dir(self, size_t(n));
    dir.erase(dir.rfind('/'));
    for (const std::string& candidate : {dir + "/pixlovec-window", dir + "/" PIXLOVEC_WINDOW_FROM_BIN "/pixlovec-window"})
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return dir + "/" PIXLOVEC_WINDOW_FROM_BIN "/pixlovec-window";
}

// Becomes the window: the same process, so the same process id and the same
// name for the desktop; returns only when that fails.
int open_window(char* argv[])
{
    const std::string program = window_program();
    ::execv(program.c_str(), argv);
    const int err = errno;
    std::fprintf(stderr, "Okno programu se nepodařilo spustit (%s): %s\n", program.c_str(),
                 system_error_cause(err, FileAction::Run).toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Needs no display.
    if (auto answer = command_line::informational(argc, argv))
        return command_line::print(*answer);
    const QStringList own = command_line::own_arguments(argc, argv);
    if (own.isEmpty()) {
        if (auto answer = command_line::no_display(argc, argv))
            return command_line::print(*answer);
        return open_window(argv);
    }
    // Before any thread exists. Without it no transfer could run.
    if (const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(reason_for(Failure::LibraryNotStarted)), curl_easy_strerror(init));
        return 1;
    }
    // The command line: no display, no platform plugin.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pixlovec"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PIXLOVEC_VERSION));
    // No curl_global_cleanup(): the transfer thread may still be releasing its
    // handles, and the global cleanup must not run beside any other libcurl call.
    return leave(cli::run(own));
}
