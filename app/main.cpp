#include "app/pixlovec_f.h"

#include "net/http_get_thread.h"

#include <QApplication>

#include <curl/curl.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Before any thread exists.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pixlovec"));
        QApplication::setApplicationVersion(QStringLiteral(PIXLOVEC_VERSION));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("pixlovec")));
        auto* Form1 = new TForm1;
        Form1->show();
        rc = QApplication::exec();
        delete Form1;
        // A cancelled transfer ends within milliseconds; one that does not
        // (a disk that hangs) is not waited for.
        if (!THTTPGetThread::WaitAllEnded(std::chrono::milliseconds(500))) {
            std::fflush(nullptr);
            _exit(rc);
        }
    }
    // No curl_global_cleanup(): the transfer thread may still be releasing its
    // handles, and the global cleanup must not run beside any other libcurl call.
    return rc;
}
