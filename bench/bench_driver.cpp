// Drives the real window through one job, as a user would, and reports its
// time, peak memory and the main thread's worst stall. Used by bench.sh.
// PIXLOVEC_BENCH_HOLD_MS keeps the finished window up, for a screenshot.
// PIXLOVEC_BENCH_CAFILE names a certificate file to trust, for the https cases
// with the bench's own server certificate. PIXLOVEC_BENCH_NO_PICTURE_CHECK
// turns off the check of received pictures, to show what it costs. The number of transfers at once is
// the user's setting, read from the usual configuration place
// ($XDG_CONFIG_HOME/Pixlovec/Pixlovec.conf); the report names the value seen.
//
//   pixlovec_bench_driver job FIRST LAST FOLDER BASE WIDTH FROM
//   pixlovec_bench_driver preview FILE
//   pixlovec_bench_driver cancel
//   pixlovec_bench_driver check FOLDER BASE WIDTH FROM

#include "app/message_box.h"
#include "app/nahled_widget.h"
#include "app/nahledy_okno.h"
#include "app/pixlovec_f.h"
#include "app/preview_load.h"
#include "check/folder_check.h"
#include "job/series_files.h"
#include "job/settings_table.h"

#include "net/http_get.h"
#include "net/http_get_thread.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

long status_kb(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU time of each thread of the process, in ms, by thread id: the
// scheduler's nanoseconds where the kernel keeps them, else clock ticks
// (10 ms each, too coarse for a job of a tenth of a second).
std::map<QString, double> thread_cpu_ms()
{
    std::map<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile ns(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (ns.open(QIODevice::ReadOnly)) {
            out[tid] = ns.readAll().split(' ').value(0).toDouble() / 1e6;
            continue;
        }
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = f.readAll();
        // After the name in parentheses: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            out[tid] = (fields[11].toDouble() + fields[12].toDouble()) * 1000 / tick;
    }
    return out;
}

// The CPU the job took: the main thread's, and the other threads' together.
QString job_cpu(const std::map<QString, double>& before, const std::map<QString, double>& after)
{
    const QString main = QString::number(::getpid());
    double mainMs = 0, otherMs = 0;
    for (const auto& [tid, ms] : after) {
        const auto b = before.find(tid);
        const double d = ms - (b == before.end() ? 0 : b->second);
        (tid == main ? mainMs : otherMs) += d;
    }
    return QStringLiteral("cpu_main_ms=%1 cpu_other_ms=%2").arg(mainMs).arg(otherMs);
}

// The job's fields typed as a user types them, the grid opened beside the
// window when asked for, and both on the screen: false if they never were.
bool readyToClick(TForm1& w, const QStringList& args)
{
    QTest::keyClicks(w.adresa1, args[0]);
    QTest::keyClicks(w.adresa2, args[1]);
    w.kam_ulozit->selectAll();
    QTest::keyClicks(w.kam_ulozit, args[2]);
    w.nazev_souboru->selectAll();   // the name of the last job is remembered
    QTest::keyClicks(w.nazev_souboru, args[3]);
    w.delka_cisla->selectAll();
    QTest::keyClicks(w.delka_cisla, args[4]);
    w.pocitat_obrazky_od->selectAll();
    QTest::keyClicks(w.pocitat_obrazky_od, args[5]);
    // The thumbnails of the series open beside it, as they fill in during the job.
    if (qEnvironmentVariableIsSet("PIXLOVEC_BENCH_GRID"))
        w.NahledySerie1->trigger();
    // On an X server a window is drawn once it is mapped, a moment later:
    // the click comes when the user could have seen them, not before.
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    if (w.nahledy() && w.nahledy()->isVisible() && !QTest::qWaitForWindowExposed(w.nahledy()))
        return false;
    // What a new window still does in its first moments (its first layouts
    // and paints, opening the history) is done before the click, as it is
    // before a user's, whichever windows are open.
    QTest::qWait(100);
    return true;
}

int job(QStringList args)
{
    TForm1 w;
    w.show();
    // The window hands HTTPGet1's settings on to any other fetcher it uses.
    if (const QString ca = qEnvironmentVariable("PIXLOVEC_BENCH_CAFILE"); !ca.isEmpty())
        w.HTTPGet1->CAFile = ca;
    if (qEnvironmentVariableIsSet("PIXLOVEC_BENCH_NO_PICTURE_CHECK"))
        w.HTTPGet1->CheckPictures = false;
    QString finalBox;
    // The first box ends the job; a preview error may follow it.
    message_box::setHook([&](const MessageBoxCall& c) {
        if (finalBox.isEmpty())
            finalBox = c.text;
    });
    if (!readyToClick(w, args))
        return 1;
    const long idleKb = status_kb("VmRSS:");

    // The main thread's responsiveness: how late a 10 ms timer fires.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstLate = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worstLate = std::max(worstLate, now - last - 10'000'000);
        last = now;
    });

    const auto cpuBefore = thread_cpu_ms();
    QElapsedTimer elapsed;
    elapsed.start();
    clock.start();
    probe.start(10);
    const qint64 clickedAtMs = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(w.stahnout_obrazky, Qt::LeftButton);
    while (finalBox.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = elapsed.nsecsElapsed() / 1e9;
    const QString cpu = job_cpu(cpuBefore, thread_cpu_ms());
    probe.stop();
    // What a user sees in the folder: the click to the newest file's time.
    qint64 newestMs = 0;
    for (const QFileInfo& f : QDir(args[2]).entryInfoList(QDir::Files))
        newestMs = std::max(newestMs, f.lastModified().toMSecsSinceEpoch());
    // For a look at the finished window (a screenshot): keep it up a while.
    if (const int holdMs = qEnvironmentVariableIntValue("PIXLOVEC_BENCH_HOLD_MS"); holdMs > 0) {
        QElapsedTimer hold;
        hold.start();
        while (hold.elapsed() < holdMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const qint64 images = w.stav_stahovani().radek;
    const qint64 bytes = w.stav_stahovani().celkem_bajtu;
    const QString parallel =
        QSettings().value(QLatin1String(setting_row(&Nastaveni::parallel).key), QStringLiteral("unset")).toString();
    std::printf("seconds=%.6f to_newest_file=%.3f images=%lld bytes=%lld idle_kb=%ld peak_kb=%ld worst_stall_ms=%.2f "
                "%s parallel=%s platform=%s result=%s\n",
                seconds, (newestMs - clickedAtMs) / 1e3, static_cast<long long>(images), static_cast<long long>(bytes),
                idleKb, status_kb("VmHWM:"), worstLate / 1e6, qPrintable(cpu), qPrintable(parallel),
                qPrintable(QGuiApplication::platformName()),
                finalBox == QStringLiteral("Všechny obrázky byly staženy.") ? "ok" : "failed");
    return finalBox == QStringLiteral("Všechny obrázky byly staženy.") ? 0 : 1;
}

int preview(const QString& file)
{
    NahledWidget box;
    box.resize(160, 120);
    QElapsedTimer t;
    t.start();
    PreviewPicture p = load_preview(file, box.size());
    box.setPicture(p.image, p.svg);
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("seconds=%.6f decoded=%dx%d peak_kb=%ld result=%s\n", ms / 1000, p.image.width(), p.image.height(),
                status_kb("VmHWM:"), p.error.isEmpty() ? "ok" : qPrintable(p.error));
    return p.error.isEmpty() ? 0 : 1;
}

// "Zkontrolovat složku" without the window: every file of the series read
// through on one worker a core, from the listing of the folder to the last
// verdict.
int check_folder(const QStringList& a)
{
    QElapsedTimer t;
    t.start();
    const auto files = seriesFiles(a[0], a[1], a[2].toInt(), a[3].toLongLong());
    bool finished = false;
    FolderCheck check(filesToCheck(files), [](qint64 c) { return c; }, {{}, {}, [&] { finished = true; }});
    check.start();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.nsecsElapsed() / 1e9;
    const CheckCounts c = check.counts();
    std::printf("seconds=%.6f files=%lld ok=%lld damaged=%lld placeholders=%lld workers=%d peak_kb=%ld result=%s\n",
                seconds, static_cast<long long>(c.total()), static_cast<long long>(c.ok),
                static_cast<long long>(c.damaged), static_cast<long long>(c.placeholders),
                QThread::idealThreadCount(), status_kb("VmHWM:"),
                c.total() > 0 && c.ok == c.total() ? "ok" : "failed");
    return c.total() > 0 && c.ok == c.total() ? 0 : 1;
}

// How long a cancel takes while the server sends nothing at all.
int cancel_latency()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 16) != 0)
        return 1;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    THTTPGet g;
    g.URL = QStringLiteral("http://127.0.0.1:%1/silent.jpg").arg(ntohs(addr.sin_port));
    g.FileName = QStringLiteral("/tmp/pixlovec-cancel-probe.jpg");
    QElapsedTimer clock;
    qint64 worst = 0;
    qint64 total = 0;
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        bool ended = false;
        g.OnError = [&](QObject*) { ended = true; };
        g.FetchToFile();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.start();
        g.Cancel();
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 ns = clock.nsecsElapsed();
        worst = std::max(worst, ns);
        total += ns;
    }
    std::printf("seconds=%.6f worst_ms=%.3f result=ok\n", total / 1e9 / rounds, worst / 1e6);
    ::close(listener);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
        std::fprintf(stderr, "libcurl could not be initialised: %s\n", curl_easy_strerror(init));
        return 1;
    }
    QApplication app(argc, argv);
    // As the program names itself, so that the window finds the user's settings.
    QApplication::setOrganizationName(QStringLiteral("Pixlovec"));
    QApplication::setApplicationName(QStringLiteral("Pixlovec"));
    QStringList args = app.arguments().mid(1);
    int rc = 2;
    if (args.value(0) == "job" && args.size() == 7)
        rc = job(args.mid(1));
    else if (args.value(0) == "cancel")
        rc = cancel_latency();
    else if (args.value(0) == "preview" && args.size() == 2)
        rc = preview(args[1]);
    else if (args.value(0) == "check" && args.size() == 5)
        rc = check_folder(args.mid(1));
    else
        std::fprintf(stderr, "usage: %s job FIRST LAST FOLDER BASE WIDTH FROM | preview FILE | cancel | check FOLDER BASE WIDTH FROM\n", argv[0]);
    THTTPGetThread::WaitAllEnded(std::chrono::seconds(2));
    return rc;
}
