// The program as a process: its command line, and the termination signals
// that end it at once, mid-job too, without the question the window asks.
//
// A signal during a transfer is sent to a child: this test binary started
// again with --child, which does what main() does (the application, the
// signal handlers, the window) and starts a job from a server that stalls.

#include "app/message_box.h"
#include "app/pixlovec_f.h"
#include "app/unix_signals.h"

#include "net/http_get_thread.h"

#include "fixtures.h"
#include "libcurl_ready.h"
#include "test_server.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <string_view>

namespace {

// argv: --child <first address> <last address> <folder>
int run_child(char** argv)
{
    if (!libcurl_ready())
        return 4;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    unix_signals::quit_on_termination();
    message_box::setHook([](const MessageBoxCall& c) { std::printf("box: %s\n", qPrintable(c.text)); });

    auto* w = new TForm1;
    w->show();
    w->adresa1->setText(QString::fromLocal8Bit(argv[2]));
    w->adresa2->setText(QString::fromLocal8Bit(argv[3]));
    w->kam_ulozit->setText(QString::fromLocal8Bit(argv[4]));
    w->nazev_souboru->setText("x");
    w->delka_cisla->setText("1");
    w->pocitat_obrazky_od->setText("1");
    w->stahnout_obrazky->click();

    // Tells the parent when the first bytes have arrived.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w->vypis_cell(1, 2).isEmpty()) {
            poll.stop();
            std::printf("receiving\n");
            std::fflush(stdout);
        }
    });
    poll.start(5);

    const int rc = QApplication::exec();
    delete w;
    return THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)) ? rc : 3;
}

bool catches(qint64 pid, std::initializer_list<int> wanted)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            for (int sig : wanted)
                if (!(mask & (quint64(1) << (sig - 1))))
                    return false;
            return true;
        }
    }
    return false;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void programQuitsOnSigterm();
    void signalDuringATransfer_data();
    void signalDuringATransfer();
};

void TestProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");   // the whole standard output, or a part of it when it ends with "…"
    QTest::addColumn<QString>("err");   // a part of the error output

    // No display and no platform: making the window would abort.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Pixlovec " PIXLOVEC_VERSION "\n" << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Použití: pixlovec …" << "";
    QTest::newRow("short help after Qt's option") << QStringList{"-style", "fusion", "-h"} << 0 << "Použití: pixlovec …"
                                                  << "";
    // Anything besides Qt's own options is the command line's, with no window.
    QTest::newRow("unknown option") << QStringList{"-platform", "offscreen", "--bogus"} << 2 << "" << "„--bogus“";
    QTest::newRow("one address") << QStringList{"-platform", "offscreen", "obr1.jpg"} << 2 << ""
                                 << "Nejsou vyplněny obě adresy.";
    // The window with nowhere to show it: the way without one, not Qt's abort.
    for (const QStringList& args : {QStringList{}, QStringList{"-style", "fusion"}})
        QTest::addRow("no display, %d arguments", int(args.size()))
            << args << 2 << ""
            << "pixlovec: není spuštěno grafické prostředí (proměnná DISPLAY ani WAYLAND_DISPLAY není nastavena),\n"
               "okno programu nelze otevřít. Bez okna se série stáhne příkazem\n  pixlovec PRVNÍ POSLEDNÍ -o SLOŽKA\n";
}

void TestProgram::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    p.setProcessEnvironment(env);
    p.start(PIXLOVEC_PROGRAM, args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QChar(0x2026))) {
        QVERIFY2(stdoutText.startsWith(out.chopped(1)), qPrintable(stdoutText));
        // Every option with its default, the files, the environment, the exit codes and examples.
        QVERIFY(stdoutText.count('\n') <= 110);
        for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  129 ", "\n  141 "})
            QVERIFY2(stdoutText.contains(code), code);   // the exit codes
    } else {
        QCOMPARE(stdoutText, out);
    }
    const QString stderrText = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
}

void TestProgram::programQuitsOnSigterm()
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    p.setProcessEnvironment(env);
    p.start(PIXLOVEC_PROGRAM, {"-platform", "offscreen"});
    QVERIFY(p.waitForStarted());
    const QDeadlineTimer ready(10000);
    while (!catches(p.processId(), {SIGTERM, SIGINT, SIGHUP}) && !ready.hasExpired())
        QThread::msleep(10);
    QVERIFY(catches(p.processId(), {SIGTERM, SIGINT, SIGHUP}));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestProgram::signalDuringATransfer_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestProgram::signalDuringATransfer()
{
    QFETCH(int, sig);
    TestServer server;
    server.route("/s/i1.jpg", Reply::with(QByteArray(300000, 's'), Reply::Fault::StallDuring, 100000));
    QTemporaryDir dir;
    write_file(dir.filePath("x1.jpg"), "older file");

    // The job it starts remembers its fields: in a home of its own, never the user's.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", server.url("/s/i1.jpg"), server.url("/s/i2.jpg"), dir.path()});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    const QDeadlineTimer receiving(10000);
    while (!out.contains("receiving\n") && child.state() == QProcess::Running && !receiving.hasExpired()) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
    }
    QVERIFY2(out.contains("receiving\n"), out.constData());

    ::kill(pid_t(child.processId()), sig);
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x1.jpg"});
    QCOMPARE(read_file(dir.filePath("x1.jpg")), QByteArray("older file"));
    server.releaseStalls();
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string_view(argv[1]) == "--child")
        return run_child(argv);
    QCoreApplication app(argc, argv);
    TestProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program.moc"
