// "--new" left to a timer, end to end: the built program as a process against
// the loopback test server, with a history and a data folder of its own.
// Past a known gap night after night, after a kill -9, and two at once.

#include "history/series_history.h"

#include "fixtures.h"
#include "program_process.h"
#include "test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <map>

namespace {

using Result = ProgramResult;

int gets(const TestServer& server, const QString& path)
{
    int n = 0;
    for (const std::string& line : server.requests())
        n += line.rfind("GET " + path.toStdString() + " ", 0) == 0;
    return n;
}

QString path(int i)
{
    return QString("/u/img%1.jpg").arg(i, 3, 10, QChar('0'));
}

QString file(int i)
{
    return QString("img%1.jpg").arg(i, 3, 10, QChar('0'));
}

QStringList lines(const QString& text)
{
    QStringList out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class TestUpdateCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pastAKnownGapNightAfterNight();
    void killedJobThenNew();
    void twoUpdatesAtOnce();
    void namesOfAFolderAndOfTheHistory();

private:
    QProcessEnvironment environment() const;
    void start(QProcess& p, const QStringList& args);
    Result run(const QStringList& args);
    // The series of pictures 1..count on the server, each late by `delayMs`.
    std::vector<QByteArray> serve(TestServer& server, int count, int delayMs = 0);
    std::unique_ptr<SeriesHistory> history();

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestUpdateCli::init()
{
    m_home = std::make_unique<QTemporaryDir>();
}

QProcessEnvironment TestUpdateCli::environment() const
{
    return headlessEnvironment(m_home->path());
}

void TestUpdateCli::start(QProcess& p, const QStringList& args)
{
    p.setProcessEnvironment(environment());
    p.start(PIXLOVEC_PROGRAM, args);
}

Result TestUpdateCli::run(const QStringList& args)
{
    QProcess p;
    start(p, args);
    return finishProgram(p, 60000);
}

std::vector<QByteArray> TestUpdateCli::serve(TestServer& server, int count, int delayMs)
{
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= count; ++i) {
        pictures.push_back(make_jpeg(QSize(8 + i, 9)));
        Reply r = Reply::with(pictures.back());
        r.delayMs = delayMs;
        server.route(path(i), r);
    }
    return pictures;
}

std::unique_ptr<SeriesHistory> TestUpdateCli::history()
{
    auto o = SeriesHistory::open(m_home->filePath("data/Pixlovec/historie.sqlite"));
    if (auto* ok = std::get_if<SeriesHistory::Opened>(&o))
        return std::move(ok->history);
    return nullptr;
}

void TestUpdateCli::pastAKnownGapNightAfterNight()
{
    TestServer server;
    const auto pictures = serve(server, 12);
    Reply missing;
    missing.status = 404;
    server.route(path(5), missing);
    QTemporaryDir dir;

    // The first job stops at the gap, as the default settings say.
    const Result first = run({server.url(path(1)), server.url(path(12)), "-o", dir.path(), "-j", "1"});
    QCOMPARE(first.exitCode, 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{file(1), file(2), file(3), file(4)}));
    std::map<int, int> byTheJob;   // the image after the gap may have been asked for early, and cancelled
    for (int i = 1; i <= 12; ++i)
        byTheJob[i] = gets(server, path(i));

    // The timer's line, with the same default settings: the update goes past
    // the gap, and a gap is no failure.
    const Result night1 = run({server.url(path(1)), "--new", "-o", dir.path()});
    QCOMPARE(night1.exitCode, 0);
    QCOMPARE(lines(night1.out).last(), QString("Staženo 7 nových obrázků (č. 006–012). 1 obrázek na serveru chybí."));
    for (int night = 2; night <= 3; ++night) {
        const Result r = run({server.url(path(1)), "--new", "-o", dir.path()});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(lines(r.out).last(), QString("Žádné nové obrázky. Poslední je stále č. 012."));
    }
    // The updates fetched each new image once, and asked about the gap
    // once, the first time they went past it; never again.
    for (int i = 1; i <= 12; ++i) {
        QCOMPARE(gets(server, path(i)) - byTheJob[i], i <= 4 ? 0 : 1);
        if (i != 5)
            QCOMPARE(read_file(dir.filePath(file(i))), pictures[size_t(i - 1)]);
    }

    // A number that fails for good is named, and the update goes on to the end.
    const auto grownPictures = serve(server, 14);
    Reply broken;
    broken.status = 500;
    broken.body = "error";
    // There for the search's question, failing when fetched.
    server.route(path(13), std::vector<Reply>{Reply::with(grownPictures[12]), broken});
    const Result grown = run({server.url(path(1)), "--new", "-o", dir.path(), "--retries", "0"});
    QCOMPARE(grown.exitCode, 1);
    QVERIFY2(lines(grown.out).last().startsWith("Stažen 1 nový obrázek (č. 014). 1 obrázek se nepodařilo stáhnout (č. 013)."),
             qPrintable(grown.out));
    QVERIFY(QFile::exists(dir.filePath(file(14))));
}

void TestUpdateCli::killedJobThenNew()
{
    TestServer server;
    const int count = 30;
    const auto pictures = serve(server, count, 40);
    QTemporaryDir dir;

    QProcess p;
    start(p, {server.url(path(1)), server.url(path(count)), "-o", dir.path(), "-j", "2"});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    while (out.count("Stažen") < 10 && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.count("Stažen") >= 10, out.constData());
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(5000));
    const QStringList before = QDir(dir.path()).entryList({"*.jpg"}, QDir::Files);
    QVERIFY(before.size() >= 10 && before.size() < count);

    const Result r = run({server.url(path(1)), server.url(path(count)), "--new", "-o", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());

    // Every number saved once: those saved before the kill never fetched again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), count);
    for (int i = 1; i <= count; ++i) {
        QCOMPARE(read_file(dir.filePath(file(i))), pictures[size_t(i - 1)]);
        if (before.contains(file(i)))
            QCOMPARE(gets(server, path(i)), 1);
        else
            QVERIFY(gets(server, path(i)) <= 2);   // one may have been under way as the job was killed
    }
    // The history is complete, every path absolute.
    auto h = history();
    QVERIFY(h);
    const auto all = h->list();
    QCOMPARE(all.size(), size_t(1));
    const auto images = h->images(all[0].id);
    QCOMPARE(images.size(), size_t(count));
    for (const auto& [number, image] : images) {
        QCOMPARE(int(image.state), int(ImageState::Saved));
        QCOMPARE(image.file, QDir(dir.path()).absoluteFilePath(file(int(number))));
    }

    // The series listed by its number, and forgotten by it.
    const QString id = QString::number(all[0].id);
    const Result listed = run({"--history"});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(lines(listed.out).size(), 1);
    QVERIFY2(listed.out.startsWith(id + "  " + QDir(dir.path()).absolutePath() + "  img  " + server.url("/u/img{000}.jpg")
                                   + "  uloženo 30, poslední č. 30, naposledy "),
             qPrintable(listed.out));
    QCOMPARE(run({"--forget", "999"}).exitCode, 2);
    const Result forgotten = run({"--forget", id});
    QCOMPARE(forgotten.exitCode, 0);
    QCOMPARE(forgotten.out, "Série " + id + " (" + QDir(dir.path()).absolutePath() + ", img) je zapomenuta.\n");
    QCOMPARE(run({"--history"}).out, QString());
}

void TestUpdateCli::twoUpdatesAtOnce()
{
    TestServer server;
    const int count = 20;
    const auto pictures = serve(server, count, 50);
    QTemporaryDir dir;

    QProcess a, b;
    const QStringList args{server.url(path(1)), "--new", "-o", dir.path(), "-j", "2"};
    start(a, args);
    start(b, args);
    QVERIFY(a.waitForStarted() && b.waitForStarted());
    const std::map<const QProcess*, qint64> pids{{&a, a.processId()}, {&b, b.processId()}};
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QProcess& fetched = a.exitCode() == 0 ? a : b;
    QProcess& refused = a.exitCode() == 0 ? b : a;
    QCOMPARE(fetched.exitCode(), 0);
    QCOMPARE(refused.exitCode(), 5);
    QCOMPARE(QString::fromUtf8(refused.readAllStandardError()),
             QString("Tato série se právě stahuje v jiném procesu (PID %1).\n").arg(pids.at(&fetched)));
    QCOMPARE(refused.readAllStandardOutput(), QByteArray());
    for (int i = 1; i <= count; ++i) {
        QCOMPARE(gets(server, path(i)), 1);
        QCOMPARE(read_file(dir.filePath(file(i))), pictures[size_t(i - 1)]);
    }
}

void TestUpdateCli::namesOfAFolderAndOfTheHistory()
{
    TestServer server;
    serve(server, 4);
    QTemporaryDir dir;
    const QString known = dir.filePath("a");
    const QString copy = dir.filePath("b");
    QCOMPARE(run({server.url(path(1)), server.url(path(4)), "-o", known, "-c", "101"}).exitCode, 0);
    QDir().mkpath(copy);
    for (int c = 101; c <= 104; ++c)
        QVERIFY(QFile::copy(known + "/" + file(c), copy + "/" + file(c)));
    const auto pictures = serve(server, 5);

    // A folder the history does not know, read with the server's names: its
    // files would be 101–104, past the end; said so, nothing fetched.
    const Result misread = run({server.url(path(1)), "--new", "-o", copy});
    QCOMPARE(misread.exitCode, 2);
    QCOMPARE(misread.err, QString("Soubory ve složce k této sérii nesedí: podle zadaných jmen sahají po č. 104, ale "
                                  "server končí č. 005. Zadejte počítadlo (-c) a název souborů (-n), se kterými byly "
                                  "staženy.\n"));
    // Read with the counter they were saved with: only 5 is new.
    const Result matched = run({server.url(path(1)), "--new", "-o", copy, "-c", "101"});
    QCOMPARE(matched.exitCode, 0);
    QCOMPARE(lines(matched.out).last(), QString("Stažen 1 nový obrázek (č. 005)."));
    QCOMPARE(read_file(copy + "/" + file(105)), pictures[4]);

    // The folder the history knows: its names whatever the options leave
    // out, and options that contradict them refused with the history's own.
    for (const QStringList& names : {QStringList{"-c", "1"}, QStringList{"-n", "obr"}, QStringList{"-w", "4"}}) {
        const Result refused = run(QStringList{server.url(path(1)), "--new", "-o", known} + names);
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.err, QString("Tuto sérii má historie uloženou pod názvem „img“, s délkou čísla 3 a počítadlem "
                                      "od 101. Zadané názvy souborů s tím nesouhlasí: vynechte je, nebo zadejte "
                                      "tyto.\n"));
    }
    const Result update = run({server.url(path(1)), "--new", "-o", known});
    QCOMPARE(update.exitCode, 0);
    QCOMPARE(lines(update.out).last(), QString("Stažen 1 nový obrázek (č. 005)."));
    QCOMPARE(read_file(known + "/" + file(105)), pictures[4]);
    QCOMPARE(QDir(known).entryList(QDir::Files).size(), 5);
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(gets(server, path(i)), 1);
    QCOMPARE(gets(server, path(5)), 2);
}

QTEST_GUILESS_MAIN(TestUpdateCli)
#include "tst_update_cli.moc"
