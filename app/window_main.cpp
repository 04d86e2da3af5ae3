// The window's program, which the command `pixlovec` becomes when it is given
// no addresses.

#include "app/command_line.h"
#include "app/leave.h"
#include "app/pixlovec_f.h"
#include "app/qt_translations.h"
#include "app/unix_signals.h"
#include "words/failure_text.h"

#include <QApplication>

#include <curl/curl.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before any thread exists. Without it no transfer could run.
    if (const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(reason_for(Failure::LibraryNotStarted)), curl_easy_strerror(init));
        return 1;
    }
    // Without a display QApplication would abort with Qt's own words.
    if (auto answer = command_line::no_display(argc, argv))
        return command_line::print(*answer);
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
    const int rc = QApplication::exec();
    delete Form1;
    // No curl_global_cleanup(): the transfer thread may still be releasing its
    // handles, and the global cleanup must not run beside any other libcurl call.
    return leave(rc);
}
