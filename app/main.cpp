#include "app/command_line.h"
#include "app/pixlovec_f.h"
#include "app/qt_translations.h"
#include "app/unix_signals.h"

#include "net/failure_reason.h"
#include "cli/cli_main.h"

#include "net/http_get_thread.h"

#include <QApplication>

#include <curl/curl.h>

#include <cstdio>
#include <unistd.h>

namespace {

// A cancelled transfer ends within milliseconds; one that does not (a disk
// that hangs) is not waited for.
int leave(int rc)
{
    if (!THTTPGetThread::WaitAllEnded(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        _exit(rc);
    }
    return rc;
}

} // namespace

int main(int argc, char* argv[])
{
    // Needs no display.
    if (auto answer = command_line::informational(argc, argv))
        return command_line::print(*answer);
    const QStringList own = command_line::own_arguments(argc, argv);
    // Before any thread exists. Without it no transfer could run.
    if (const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(reason_for(Failure::LibraryNotStarted)), curl_easy_strerror(init));
        return 1;
    }
    int rc = 0;
    if (!own.isEmpty()) {
        // The command line: no display, no platform plugin.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Pixlovec"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PIXLOVEC_VERSION));
        rc = leave(cli::run(own));
    } else {
        QApplication app(argc, argv);
        if (auto answer = command_line::leftover(QCoreApplication::arguments()))
            return command_line::print(*answer);
        unix_signals::quit_on_termination();
        QApplication::setApplicationName(QStringLiteral("Pixlovec"));
        QApplication::setApplicationVersion(QStringLiteral(PIXLOVEC_VERSION));
        // Wayland finds the window's icon and name through its desktop entry.
        QGuiApplication::setDesktopFileName(QStringLiteral(PIXLOVEC_APP_ID));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("pixlovec")));
        install_qt_translations(app);
        auto* Form1 = new TForm1;
        Form1->show();
        rc = QApplication::exec();
        delete Form1;
        rc = leave(rc);
    }
    // No curl_global_cleanup(): the transfer thread may still be releasing its
    // handles, and the global cleanup must not run beside any other libcurl call.
    return rc;
}
