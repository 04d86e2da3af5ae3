// The command line end to end: the built program as a process, with no
// display and no platform, against the loopback test server; its plain
// output read line by line, its terminal form under a pseudo-terminal.

#include "history/series_history.h"
#include "job/serie.h"
#include "job/settings_table.h"

#include "fixtures.h"
#include "program_process.h"
#include "test_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Result = ProgramResult;

// Builds the line the tests expect for a saved image. `name` is the name on disk, so a renamed
// image is checked under its new name, and the size is formatted by `cislo_s_mezerami`, not
// written into each test by hand.
QString saved(const QString& name, const QByteArray& bytes)
{
    return QString("%1: Stažen, %2 bajtů").arg(name, cislo_s_mezerami(bytes.size()));
}

// What `runInTerminal` hands back. `raw` proves that something was drawn at some moment, `screen`
// what is left in the end; a status line overwritten later is found in the first and not in the
// second.
struct Terminal {
    // Stays -1 when the fork fails or the program dies of a signal. No normal exit gives -1, so a
    // comparison with an expected code fails then.
    int exitCode = -1;
    QByteArray raw;       // every byte the program wrote
    QStringList screen;   // the lines as a terminal shows them in the end
};

// GET requests for a path: what was fetched, not only asked about.
int gets(const TestServer& server, const QString& path)
{
    // Each request line that begins with "GET ", the path and a space adds one. The space ends the
    // path, so a longer path with the same beginning does not count, and a HEAD for the same path
    // adds nothing. Tests use this to tell the search's questions from downloads.
    int n = 0;
    for (const std::string& line : server.requests())
        n += line.rfind("GET " + path.toStdString() + " ", 0) == 0;
    return n;
}

// Every character printable but the line ends: nothing a log would not show.
bool plain(const QString& text)
{
    // A carriage return (0x0D) and the escape character (0x1B) lie below 0x20, so a status line
    // redrawn into a pipe or a file makes this false. Czech letters lie above and pass.
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n'))
            return false;
    return true;
}

// What some phones write after a JPEG's end marker: a block of their own.
QByteArray phoneBlock()
{
    // The lengths are given in full because the text pieces go in without a terminating zero and
    // the zero bytes must be counted: 4 + 16 + 48 + 4 + 8 + 4 = 84 bytes. Tests append it to a
    // whole JPEG and expect the check to find the file in order.
    return QByteArray::fromHex("ffe10042") + QByteArray("MotionPhoto_Data", 16) + QByteArray(48, '\x11')
        + QByteArray("SEFH", 4) + QByteArray(8, '\0') + QByteArray("SEFT", 4);
}

} // namespace

// Qt Test calls each private slot as a test, except `init`, which it runs before every test and
// every data row, and the `_data` slots, which fill the rows for the slot of the same name. The
// tests share no state but `m_home`, which `init` replaces, so they can run alone or in any order.
// Most follow one pattern: route replies on a `TestServer`, run the program, then compare its exit
// code, both outputs, the folder and the requests the server received.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void seriesSavedByteForByte();
    void skipJobGoesOnPastA404();
    void stopJobEndsAtTheFailure();
    void samePagesKept_data();
    void samePagesKept();
    void badInputRequestsNothing_data();
    void badInputRequestsNothing();
    void systemErrorsInCzech_data();
    void systemErrorsInCzech();
    void findLastThenDownload();
    void printLastOnly();
    void lastOfAnotherSeriesSetAside_data();
    void lastOfAnotherSeriesSetAside();
    void firstAddressJudgedFirst_data();
    void firstAddressJudgedFirst();
    void batchWithABadLine();
    void newFetchesOnlyWhatIsNew();
    void newBatch();
    void signalEndsAsStop_data();
    void signalEndsAsStop();
    void signalEndsTheUpdatesSearch();
    void terminalShowsOneStatusLine();
    void terminalUpdateShowsOneStatusLine();
    void descendingSeriesKeepsTheServersNames();
    void quietBatchFromStdinListsFailedLines();
    void hostThatIsDownFailsTheRestAtOnce();
    void retryAfterPausesTheHost();
    void requestOptionsReachTheServer();
    void certificatesTrusted_data();
    void certificatesTrusted();
    void manPageAgreesWithHelp();
    void folderMadeWhole();
    void closedPipeEndsAsStop();
    void progressOnStderrWithStdoutToAFile();
    void checkFolder_data();
    void checkFolder();
    void checkRememberedSeries();
    void refetchFetchesOnlyTheDamaged();

private:
    // Based on `m_home`, so it is valid only once `init` has run. Tests that need their own
    // `QProcess`, to send a signal, write to stdin or change a variable, start from this as `run`
    // does.
    QProcessEnvironment environment() const;
    // An empty `dir` leaves the program in the test's own working directory, and an empty `locale`
    // leaves the language variables as `environment` gives them. Pass `dir` whenever the arguments
    // hold a relative path or no `-o`.
    Result run(const QStringList& args, const QString& dir = QString(), const QString& locale = QString());
    // The program under a pseudo-terminal, 120 columns wide; its stdout to
    // `stdoutFile` instead when one is named.
    Terminal runInTerminal(const QStringList& args, const QString& stdoutFile = QString());
    void writeSettings(const QByteArray& conf);

    // Owns the folder that stands for the user's home: settings are under its config/, the history
    // under its data/. Runs within one test share it, which is what lets a second run remember the
    // first.
    std::unique_ptr<QTemporaryDir> m_home;
};

// Runs before each data row as well. The assignment destroys the former `QTemporaryDir`, which
// removes its folder, so neither settings nor history carry over from one row or test to the next.
void TestCli::init()
{
    // A settings file of each test's own.
    m_home = std::make_unique<QTemporaryDir>();
}

// The home's path is the one thing that ties a run to this test; two runs with the same `m_home`
// see the same settings and history.
QProcessEnvironment TestCli::environment() const
{
    return headlessEnvironment(m_home->path());
}

// `conf` is made of key=value lines, each with its line end, such as "retries=0\n"; the group
// header is put in front here. Call it before the run that should read it.
void TestCli::writeSettings(const QByteArray& conf)
{
    // The folder is made first, since in a new home no run of the program has had the chance to
    // create it.
    QDir().mkpath(m_home->filePath("config/Pixlovec"));
    write_file(m_home->filePath("config/Pixlovec/Pixlovec.conf"), "[General]\n" + conf);
}

// Starts the program, waits for it and returns its exit code and both outputs. It blocks until the
// end, so a test that must act while the program runs drives a `QProcess` of its own instead.
Result TestCli::run(const QStringList& args, const QString& dir, const QString& locale)
{
    QProcess p;
    QProcessEnvironment env = environment();
    // LC_ALL overrides LANG and the other LC_ variables, so setting this one is enough to put the
    // program under the "C" locale.
    if (!locale.isEmpty())
        env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(PIXLOVEC_PROGRAM, args);
    return finishProgram(p, 30000);
}

// The plain case: a three-image series given by its first and last address, then the same series
// again with `--skip-existing`.
void TestCli::seriesSavedByteForByte()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 3; ++i) {
        // Each picture has its own width, 21, 22 and 23, so two files swapped or one saved twice
        // would show in the comparison of bytes.
        pictures.push_back(make_jpeg(QSize(20 + i, 12)));
        // The number is padded to three digits with zeros: 1 gives img001.jpg. The middle address,
        // img002.jpg, is not passed to the program, which has to derive it with the same padding.
        server.route(QString("/g/img%1.jpg").arg(i, 3, 10, QChar('0')), Reply::with(pictures.back()));
    }
    QTemporaryDir dir;
    // Unless told otherwise, the images keep the server's names, in the current folder.
    const Result r = run({server.url("/g/img001.jpg"), server.url("/g/img003.jpg")}, dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY(plain(r.out));
    // Comparing the whole split output fixes the order and rules out extra lines. The last element
    // is empty because the output ends with a line end.
    QCOMPARE(r.out.split('\n'), (QStringList{saved("img001.jpg", pictures[0]), saved("img002.jpg", pictures[1]),
                                             saved("img003.jpg", pictures[2]), "Všechny obrázky byly staženy.", ""}));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(read_file(dir.filePath(QString("img%1.jpg").arg(i, 3, 10, QChar('0')))), pictures[size_t(i - 1)]);
    // Hidden files are counted too, so a temporary file left beside the three images would fail
    // here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Nothing new: the same series again asks the server for nothing.
    const size_t asked = server.requests().size();
    const Result again = run({server.url("/g/img001.jpg"), server.url("/g/img003.jpg"), "--skip-existing", "-o",
                              dir.path()});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(server.requests().size(), asked);
    // No request was made, so the size in this line can come only from the file on disk.
    QCOMPARE(again.out.split('\n').first(),
             QString("img001.jpg: Již staženo, %1 bajtů").arg(cislo_s_mezerami(pictures[0].size())));
}

// With `--on-error skip` one failed image does not end the job; the exit code and the summary
// still report it.
void TestCli::skipJobGoesOnPastA404()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 4; ++i) {
        pictures.push_back(make_jpeg(QSize(10, 10 + i)));
        server.route(QString("/p/%1.jpg").arg(i), Reply::with(pictures.back()));
    }
    Reply missing;
    missing.status = 404;
    missing.body = "gone";
    server.route("/p/3.jpg", missing);
    QTemporaryDir dir;
    // Base "x", counter from 1 and width 3 give x001.jpg to x004.jpg. The names differ from the
    // server's, so the messages checked below show that errors speak of the name on disk.
    const Result r = run({server.url("/p/1.jpg"), server.url("/p/4.jpg"), "-o", dir.path(), "-n", "x", "-w", "3",
                          "-c", "1", "--on-error", "skip"});
    // 1 means the job ran to its end with some images failed. A job that stops at a failure ends
    // with 3, as `stopJobEndsAtTheFailure` checks.
    QCOMPARE(r.exitCode, 1);
    // The reason goes to stderr once, and nothing else does; stdout has its own short line for the
    // image and gives the reason again under the summary.
    QCOMPARE(r.err, QString("x003.jpg: Server odpověděl 404 (nenalezeno)\n"));
    QVERIFY(plain(r.out));
    const QStringList lines = r.out.split('\n');
    // The failed image keeps its number: picture 4 is saved as x004.jpg and does not move up into
    // the gap at x003.jpg.
    QCOMPARE(lines.mid(0, 4), (QStringList{saved("x001.jpg", pictures[0]), saved("x002.jpg", pictures[1]),
                                           "x003.jpg: Nelze stáhnout", saved("x004.jpg", pictures[3])}));
    QCOMPARE(lines.mid(4), (QStringList{"Staženy 3 obrázky, 1 obrázek se nepodařilo stáhnout.",
                                        "x003.jpg: Server odpověděl 404 (nenalezeno)", ""}));
    QCOMPARE(read_file(dir.filePath("x004.jpg")), pictures[3]);
    QVERIFY(!QFile::exists(dir.filePath("x003.jpg")));
}

// The counterpart of `skipJobGoesOnPastA404`: the failure of image 2 leaves image 1 saved and
// images 3 and 4 out of the folder.
void TestCli::stopJobEndsAtTheFailure()
{
    TestServer server;
    for (int i = 1; i <= 4; ++i)
        server.route(QString("/p/%1.jpg").arg(i), Reply::with(make_jpeg(QSize(10, 10))));
    Reply missing;
    missing.status = 404;
    server.route("/p/2.jpg", missing);
    // The option wins over the settings file for this run, and is not saved.
    writeSettings("on_error=skip\n");
    // Read before the run so that the comparison at the end is byte for byte; a program that wrote
    // its options back would change on_error to stop here.
    const QByteArray conf = read_file(m_home->filePath("config/Pixlovec/Pixlovec.conf"));
    QTemporaryDir dir;
    const Result r = run({server.url("/p/1.jpg"), server.url("/p/4.jpg"), "-o", dir.path(), "--on-error", "stop"});
    QCOMPARE(r.exitCode, 3);
    // Only the beginning of stderr is fixed: the image's reason first, then the sentence about the
    // whole job. Further text may follow.
    QVERIFY2(r.err.startsWith("2.jpg: Server odpověděl 404 (nenalezeno)\nPři stahování nastala chyba.\n"),
             qPrintable(r.err));
    QVERIFY(QFile::exists(dir.filePath("1.jpg")));
    QVERIFY(!QFile::exists(dir.filePath("3.jpg")));
    QVERIFY(!QFile::exists(dir.filePath("4.jpg")));
    QCOMPARE(read_file(m_home->filePath("config/Pixlovec/Pixlovec.conf")), conf);
}

// The same job twice, once with the default handling of copies and once with `--keep-copies`; the
// column says whether page 3 ends up in the folder.
void TestCli::samePagesKept_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("copySaved");
    QTest::newRow("default") << QStringList() << false;
    QTest::newRow("--keep-copies") << QStringList{"--keep-copies"} << true;
}

void TestCli::samePagesKept()
{
    // Two blank pages in a row, as scanned books have: the second is a copy,
    // never a failure, and the job goes on to the end.
    QFETCH(QStringList, options);
    QFETCH(bool, copySaved);
    TestServer server;
    const QByteArray blank = make_jpeg(QSize(16, 16));
    // Pages 2 and 3 are the same bytes, pages 1 and 4 differ from them and from each other by
    // their dimensions, 10 by 12 and 12 by 10. Page 4 after the copy shows that the job did not
    // end there.
    const std::vector<QByteArray> pages{make_jpeg(QSize(10, 12)), blank, blank, make_jpeg(QSize(12, 10))};
    for (int i = 1; i <= 4; ++i)
        server.route(QString("/b/%1.jpg").arg(i), Reply::with(pages[size_t(i - 1)]));
    QTemporaryDir dir;
    const Result r = run(QStringList{server.url("/b/1.jpg"), server.url("/b/4.jpg"), "-o", dir.path()} + options);
    QCOMPARE(r.exitCode, 0);
    // The address alone does not tell that page 3 is a copy, so it is fetched in both rows, and
    // exactly once: a copy must not set off a retry.
    QCOMPARE(gets(server, "/b/3.jpg"), 1);
    QCOMPARE(read_file(dir.filePath("4.jpg")), pages[3]);
    QCOMPARE(read_file(dir.filePath("2.jpg")), blank);
    QCOMPARE(QFile::exists(dir.filePath("3.jpg")), copySaved);
    // A page left out must not vanish silently: its line names the page it equals, here number 2.
    if (copySaved)
        QCOMPARE(read_file(dir.filePath("3.jpg")), blank);
    else
        QVERIFY2(r.out.contains("3.jpg: Stejný jako č. 2"), qPrintable(r.out));
}

// One row for each way the input can be refused before any network traffic. Every row expects exit
// code 2 and an empty stdout, so only the arguments and the message vary.
void TestCli::badInputRequestsNothing_data()
{
    QTest::addColumn<QStringList>("args");   // "A" and "B" stand for the server's a1.jpg and a5.jpg
    QTest::addColumn<QString>("err");

    QTest::newRow("one address") << QStringList{"A"} << "Nejsou vyplněny obě adresy.\n";
    QTest::newRow("the same twice") << QStringList{"A", "A"} << "Adresy jsou stejné.\n";
    // The address on port 1 is not the test server's. The row needs just its .png extension, and
    // the refusal comes from comparing the two texts.
    QTest::newRow("other extensions") << QStringList{"A", "http://127.0.0.1:1/a5.png"}
                                      << "Přípony souborů jsou rozdílné.\n";
    QTest::newRow("a web page") << QStringList{"http://127.0.0.1:1/a1.htm", "B"} << "První adresa není platná.\n";
    QTest::newRow("no folder") << QStringList{"A", "B", "-o", ""}
                               << "Není zadáno umístění, kam budou obrázky staženy.\n";
    QTest::newRow("unknown option") << QStringList{"A", "B", "--bogus"}
                                    << "pixlovec: neznámý přepínač nebo argument „--bogus“ (přepínače vypíše "
                                       "pixlovec --help)\n";
    QTest::newRow("out of range") << QStringList{"A", "B", "-j", "9"}
                                  << "pixlovec: --parallel čeká číslo od 1 do 8, ne „9“\n";
    QTest::newRow("no first address") << QStringList{"-q"}
                                      << "pixlovec: chybí adresa prvního obrázku (návod vypíše pixlovec --help)\n";
    // The single "…" is a marker, not a message: `badInputRequestsNothing` then asks only that
    // stderr is not empty. Use it where the wording should stay open.
    QTest::newRow("no series to search") << QStringList{"http://127.0.0.1:1/gallery/", "--print-last"} << "…";
    // The update searches for the end and leaves alone what is saved itself.
    for (const char* other : {"--find-last", "--print-last", "--skip-existing"})
        QTest::addRow("--new with %s", other)
            << QStringList{"A", "--new", other}
            << QString("pixlovec: přepínač --new nelze spojit s %1 (konec série hledá sám a stažené obrázky "
                       "vynechává vždy)\n")
                   .arg(other);
    QTest::newRow("--new, no series") << QStringList{"http://127.0.0.1:1/gallery/", "--new"}
                                      << "Nebylo nalezeno pořadové číslo u obrázků.\n";
    QTest::newRow("--new, no folder") << QStringList{"A", "--new", "-o", ""}
                                      << "Není zadáno umístění, kam budou obrázky staženy.\n";
    QTest::newRow("--check, no such folder") << QStringList{"--check", "nothere", "A", "B"}
                                             << "Složka nothere neexistuje.\n";
    // "." is the temporary folder the program runs in. It exists but no run has filled it, so the
    // history has no series for it and the addresses are asked for.
    QTest::newRow("--check, a folder the history does not know")
        << QStringList{"--check", "."}
        << "pixlovec: složku . historie sérií nezná; zadejte PRVNÍ a POSLEDNÍ adresu série\n";
    // Here the addresses are given, and the message names the series by its base: a1.jpg and
    // a5.jpg have the base "a".
    QTest::newRow("--check, no file of the series") << QStringList{"--check", ".", "A", "B"}
                                                    << "Ve složce není žádný soubor série a.\n";
    QTest::newRow("--check with --new") << QStringList{"--check", ".", "A", "--new"}
                                        << "pixlovec: přepínač --check nelze spojit s --new\n";
    QTest::newRow("--refetch alone") << QStringList{"A", "B", "--refetch"}
                                     << "pixlovec: přepínač --refetch patří k --check SLOŽKA\n";
}

void TestCli::badInputRequestsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    TestServer server;
    server.route("/a1.jpg", Reply::with(make_jpeg(QSize(4, 4))));
    // The server picks its port when the test runs, after the rows are built, so the rows hold
    // placeholders. Only an argument that is exactly "A" or "B" is replaced; `args` is the test's
    // own copy from `QFETCH`.
    for (QString& a : args) {
        if (a == "A")
            a = server.url("/a1.jpg");
        else if (a == "B")
            a = server.url("/a5.jpg");
    }
    QTemporaryDir dir;
    const Result r = run(args, dir.path());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    // 0x2026 is the "…" of the rows that leave the wording open.
    if (err == QString(QChar(0x2026)))
        QVERIFY(!r.err.isEmpty());
    else
        QCOMPARE(r.err, err);
    // The point of the test: the input is refused before a single question, not even a HEAD,
    // reaches the server.
    QVERIFY(server.requests().empty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Three failures of the file system, each with its Czech reason. The rows describe how to prepare
// the folder, and `systemErrorsInCzech` does it.
void TestCli::systemErrorsInCzech_data()
{
    // Under the C locale of cron and systemd, where strerror and Qt say English.
    QTest::addColumn<QString>("file");     // made as a file in the folder first
    QTest::addColumn<QString>("folder");   // made as a folder in the folder first
    QTest::addColumn<bool>("readOnly");    // the folder is made read-only
    QTest::addColumn<QString>("target");   // -o, in the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");      // "%1": the folder; its first line, or the lines
    QTest::newRow("-o onto a file") << "g" << "" << false << "g" << 3
                                    << "Složku %1/g nelze vytvořit: soubor tohoto jména už existuje.\n";
    QTest::newRow("-o into a read-only folder") << "" << "" << true << "g" << 3
                                                << "Složku %1/g nelze vytvořit: přístup odepřen.\n";
    // No line end closes this text, which tells the test to compare only the first line of stderr;
    // the job says more after it.
    QTest::newRow("a folder in an image's place") << "" << "x1.jpg" << false << "" << 3
                                                  << "x1.jpg: Soubor %1/x1.jpg nelze zapsat: na jeho místě je složka.";
}

void TestCli::systemErrorsInCzech()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    QFETCH(QString, target);
    QFETCH(QString, err);
    // Root passes the permission check, so the folder could be written into and the expected error
    // would not come.
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    TestServer server;
    for (int i = 1; i <= 2; ++i)
        server.route(QString("/s/%1.jpg").arg(i), Reply::with(make_jpeg(QSize(8, 8))));
    QTemporaryDir dir;
    if (!file.isEmpty())
        write_file(dir.filePath(file), "a file");
    if (!folder.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir(folder));
    // Read and execute are kept so that the folder can still be listed and entered; only creating
    // something in it is refused.
    if (readOnly)
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString o = target.isEmpty() ? dir.path() : dir.filePath(target);
    // "x", counter 1 and width 1 make the first name x1.jpg, the very name the third row has
    // already given to a folder.
    const Result r = run({server.url("/s/1.jpg"), server.url("/s/2.jpg"), "-o", o, "-n", "x", "-w", "1", "-c", "1"},
                         dir.path(), "C");
    // Given back before the first check, since a failed check returns at once and the temporary
    // folder should be removable even then.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // `QTEST` compares with the row's column of this name, which is why `exitCode` has no `QFETCH`
    // above.
    QTEST(r.exitCode, "exitCode");
    // The folder's path is known only now. `QString::arg` warns when a text has no place for its
    // argument, hence the condition.
    const QString expected = err.contains("%1") ? err.arg(dir.path()) : err;
    if (expected.endsWith('\n'))
        QCOMPARE(r.err, expected);
    else
        QCOMPARE(r.err.section('\n', 0, 0), expected);
}

// Without a LAST address the program looks for the end itself and goes straight on to download
// what it found.
void TestCli::findLastThenDownload()
{
    TestServer server;
    for (int i = 1; i <= 13; ++i)
        server.route(QString("/c/%1.png").arg(i, 2, 10, QChar('0')), Reply::with(make_picture("PNG", QSize(4, 4 + i))));
    QTemporaryDir dir;
    const Result r = run({"--find-last", server.url("/c/01.png"), "-o", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // The number of questions is left open: it belongs to the search's method, and a change there
    // should not break this test.
    QVERIFY2(r.out.startsWith("Poslední obrázek: č. 13 (dotazů: "), qPrintable(r.out));
    // The last image is the one of 4 by 17 pixels (4 + 13). Its line must be directly followed by
    // the closing sentence, with nothing after it.
    QVERIFY(r.out.endsWith("13.png: Stažen, " + cislo_s_mezerami(make_picture("PNG", QSize(4, 17)).size())
                           + " bajtů\nVšechny obrázky byly staženy.\n"));
    for (int i = 1; i <= 13; ++i)
        QCOMPARE(read_file(dir.filePath(QString("%1.png").arg(i, 2, 10, QChar('0')))),
                 make_picture("PNG", QSize(4, 4 + i)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 13);
}

// `--print-last` answers and saves nothing. The output is meant to be taken over by a script, so
// stdout holds the address and a line end, and nothing else.
void TestCli::printLastOnly()
{
    TestServer server;
    for (int i = 1; i <= 13; ++i)
        server.route(QString("/c/img%1.jpg").arg(i), Reply::with(make_jpeg(QSize(4, 4))));
    QTemporaryDir dir;
    const Result r = run({server.url("/c/img1.jpg"), "--print-last"}, dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, server.url("/c/img13.jpg") + "\n");
    QCOMPARE(r.err, QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Nothing is routed under /none/, so the very first image is absent. The failure must leave
    // stdout empty, or a script would take the message for an address.
    const Result none = run({server.url("/none/img1.jpg"), "--print-last"}, dir.path());
    QCOMPARE(none.exitCode, 3);
    QCOMPARE(none.out, QString());
    QCOMPARE(none.err, QString("První obrázek na serveru není.\n"));
}

void TestCli::lastOfAnotherSeriesSetAside_data()
{
    // The search's LAST is its answer: one of another series, or text that is
    // no address, is set aside and the first address's end is found.
    QTest::addColumn<QString>("option");
    // `lastOfAnotherSeriesSetAside` tells the two kinds apart by the leading slash and puts the
    // server's address before a path only.
    QTest::addColumn<QString>("last");   // a path on the server, or text as it is
    for (const char* option : {"--find-last", "--print-last"}) {
        QTest::addRow("%s, another series' last image", option) << option << "/d/p25.jpg";
        // The base "img" matches the first address, so just the folder tells the two series apart.
        QTest::addRow("%s, the same name in another folder", option) << option << "/d/img25.jpg";
        QTest::addRow("%s, text that is no address", option) << option << "konec galerie";
    }
}

void TestCli::lastOfAnotherSeriesSetAside()
{
    QFETCH(QString, option);
    QFETCH(QString, last);
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 13; ++i) {
        pictures.push_back(make_jpeg(QSize(4 + i, 4)));
        server.route(QString("/c/img%1.jpg").arg(i), Reply::with(pictures.back()));
    }
    // The other series run to 25 while the right one ends at 13. Had the program followed LAST,
    // the number found would be 25 and could not be mistaken for the right answer.
    for (int i = 1; i <= 25; ++i) {
        server.route(QString("/d/p%1.jpg").arg(i), Reply::with(make_jpeg(QSize(4, 4))));
        server.route(QString("/d/img%1.jpg").arg(i), Reply::with(make_jpeg(QSize(4, 4))));
    }
    const QString lastArg = last.startsWith('/') ? server.url(last) : last;
    QTemporaryDir dir;
    const Result r = run({server.url("/c/img1.jpg"), lastArg, option}, dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    if (option == "--print-last") {
        QCOMPARE(r.out, server.url("/c/img13.jpg") + "\n");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    } else {
        QVERIFY2(r.out.startsWith("Poslední obrázek: č. 13 (dotazů: "), qPrintable(r.out));
        QVERIFY(r.out.endsWith("Všechny obrázky byly staženy.\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 13);
        QCOMPARE(read_file(dir.filePath("img13.jpg")), pictures[12]);
    }
    // The leading space ties "/d/" to the start of the path in the request line, after the method.
    // No question of either kind may go to the other series' folder.
    for (const std::string& line : server.requests())
        QVERIFY2(line.find(" /d/") == std::string::npos, line.c_str());
}

// The exit code separates the kinds of fault: 2 for an address without a number, which the input
// alone shows, and 3 where the search itself failed.
void TestCli::firstAddressJudgedFirst_data()
{
    // The first address's own fault in its own words, LAST of another series or not.
    QTest::addColumn<QString>("first");   // a path on the server, or an address as it is
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("no number, --find-last") << "/c/img.jpg" << "--find-last" << 2
                                            << "Nebylo nalezeno pořadové číslo u obrázků.\n";
    QTest::newRow("no number, --print-last") << "/c/img.jpg" << "--print-last" << 2
                                             << "Nebylo nalezeno pořadové číslo u obrázků.\n";
    QTest::newRow("missing, --find-last") << "/none/img1.jpg" << "--find-last" << 3
                                          << "První obrázek na serveru není.\n";
    QTest::newRow("missing, --print-last") << "/none/img1.jpg" << "--print-last" << 3
                                           << "První obrázek na serveru není.\n";
    QTest::newRow("403, --find-last") << "/locked/img1.jpg" << "--find-last" << 3
                                      << "Poslední obrázek se nepodařilo najít.\n"
                                         "Server přístup k obrázku odmítl (stav 403).\n";
    QTest::newRow("an invalid address, --print-last") << "http://galer ie.example/img1.jpg" << "--print-last" << 3
                                                      << "Poslední obrázek se nepodařilo najít.\nNeplatná adresa\n";
}

void TestCli::firstAddressJudgedFirst()
{
    QFETCH(QString, first);
    QFETCH(QString, option);
    TestServer server;
    // LAST is a real image of another series, so a complaint about it would be possible. The exact
    // comparison of stderr shows that only the first address is spoken of.
    server.route("/d/p25.jpg", Reply::with(make_jpeg(QSize(4, 4))));
    Reply locked = Reply::with("no");
    locked.status = 403;
    server.route("/locked/img1.jpg", locked);
    // No retries, so that the refused question is not repeated and the test has no pauses to wait
    // through.
    writeSettings("retries=0\n");
    QTemporaryDir dir;
    const Result r = run({first.startsWith('/') ? server.url(first) : first, server.url("/d/p25.jpg"), option},
                         dir.path());
    QTEST(r.exitCode, "exitCode");
    QCOMPARE(r.out, QString());
    QTEST(r.err, "err");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    for (const std::string& line : server.requests())
        QVERIFY2(line.find(" /d/") == std::string::npos, line.c_str());
}

// A faulty line costs only itself: the lines before and after it are done, and the batch ends with
// 4.
void TestCli::batchWithABadLine()
{
    TestServer server;
    for (const char* series : {"a", "b"})
        for (int i = 1; i <= 2; ++i)
            server.route(QString("/%1/%2.jpg").arg(series).arg(i), Reply::with(make_jpeg(QSize(8, 8 + i))));
    QTemporaryDir dir;
    const QString a1 = server.url("/a/1.jpg");
    const QString b1 = server.url("/b/1.jpg");
    // The numbers in the messages are those of the file's own lines: the comment is 1, series a is
    // 2, the bad pair is 3, and the last series begins on 4 and continues on 5 after the
    // backslash. The multiple-argument `arg` fills all places in one pass, so a percent sign
    // inside an address is not taken for another place.
    write_file(dir.filePath("series.txt"), QString("# every night\n"
                                                   "%1 %2 -n a\n"
                                                   "%3 %4   # the extensions differ\n"
                                                   "%5 \\\n"
                                                   "  %6 --name b\n")
                                               .arg(a1, server.url("/a/2.jpg"), b1, server.url("/b/2.png"), b1,
                                                    server.url("/b/2.jpg"))
                                               .toUtf8());
    // Both series.txt and out are relative to the working folder. The `-o` stands on the command
    // line and holds for the file's lines, none of which names a folder.
    const Result r = run({"--batch", "series.txt", "-o", "out"}, dir.path());
    QCOMPARE(r.exitCode, 4);
    QCOMPARE(r.err, QString("Řádek 3 dávky (%1): Přípony souborů jsou rozdílné.\n").arg(b1));
    const QStringList lines = r.out.split('\n');
    // Five elements: the heading, one line per series and the empty end. The number in brackets is
    // the exit code the line would have had on its own.
    QCOMPARE(lines.mid(lines.size() - 5), (QStringList{"Souhrn dávky:", "  řádek 2: hotovo (0), " + a1,
                                                       "  řádek 3: chybné zadání (2), " + b1,
                                                       "  řádek 4: hotovo (0), " + b1, ""}));
    // The joined series is shown as one line, the backslash and the indentation of the second half
    // gone, under the number where it began.
    QVERIFY(lines.contains("Řádek 4: " + b1 + " " + server.url("/b/2.jpg") + " --name b"));
    // The two series have the same names on the server, 1.jpg and 2.jpg, and share one folder; the
    // bases a and b given in the file keep them from colliding.
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg"}));
    QCOMPARE(server.requestCount("/b/2.png"), 0);
}

// Follows one series through four runs: a first download to 5, an update after the server has
// grown to 9, a quiet update with nothing new, and the same once more with its sentence printed.
// All of them share the history in `m_home`.
void TestCli::newFetchesOnlyWhatIsNew()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 9; ++i)
        pictures.push_back(make_jpeg(QSize(10 + i, 12)));
    auto path = [](int i) { return QString("/n/img%1.jpg").arg(i, 3, 10, QChar('0')); };
    auto file = [](int i) { return QString("img%1.jpg").arg(i, 3, 10, QChar('0')); };
    for (int i = 1; i <= 5; ++i)
        server.route(path(i), Reply::with(pictures[size_t(i - 1)]));
    // With a gap of 3 the number of questions past the known end stays small, and the bound
    // checked further down is reckoned from it.
    writeSettings("probe_gap=3\n");
    QTemporaryDir dir;
    const Result first = run({server.url(path(1)), server.url(path(5)), "-o", dir.path()});
    QCOMPARE(first.exitCode, 0);
    // The first run has to leave a history behind, or the update could not tell a deleted image
    // from one not fetched yet.
    QVERIFY(QFile::exists(m_home->filePath("data/Pixlovec/historie.sqlite")));

    // The server grows to 9; the user deletes the third image.
    for (int i = 6; i <= 9; ++i)
        server.route(path(i), Reply::with(pictures[size_t(i - 1)]));
    // The history still has number 3 as saved. The update must take its absence for the user's
    // decision and leave it out.
    QVERIFY(QFile::remove(dir.filePath(file(3))));
    const size_t before = server.requests().size();
    // LAST left out: the update finds the end itself.
    const Result r = run({server.url(path(1)), "--new", "-o", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QVERIFY(plain(r.out));
    // The search's steps, a line per image fetched, and the update's sentence.
    QStringList lines = r.out.split('\n');
    // Taken off from the end in order: the empty piece after the last line end, then the sentence.
    // What remains is the search's steps followed by the four images.
    QCOMPARE(lines.takeLast(), QString());
    // Numbers 6 to 9 make four new images, written with the series' three digits; the deleted
    // third one is counted apart.
    QCOMPARE(lines.takeLast(), QString("Staženy 4 nové obrázky (č. 006–009). 1 smazaný vynechán."));
    QCOMPARE(lines.mid(lines.size() - 4), (QStringList{saved(file(6), pictures[5]), saved(file(7), pictures[6]),
                                                      saved(file(8), pictures[7]), saved(file(9), pictures[8])}));
    const QStringList steps = lines.mid(0, lines.size() - 4);
    QVERIFY(!steps.isEmpty());
    // Into a pipe each step is a whole line of its own. The numbers are padded to three digits
    // like the addresses, hence the 0 in front.
    for (const QString& step : steps)
        QVERIFY2(QRegularExpression("^Hledají se nové obrázky: zkouší se číslo 0\\d\\d$").match(step).hasMatch(),
                 qPrintable(step));
    for (int i = 1; i <= 9; ++i) {
        // `gets` counts over both runs. One GET for each number means that the update fetched
        // nothing twice; its HEAD questions do not enter the count.
        QCOMPARE(gets(server, path(i)), 1);   // 1…5 in the first run, 6…9 now
        if (i != 3)
            QCOMPARE(read_file(dir.filePath(file(i))), pictures[size_t(i - 1)]);
    }
    QVERIFY(!QFile::exists(dir.filePath(file(3))));
    QVERIFY(server.requests().size() > before);

    // Nothing new: the search's questions from the last number known, and no
    // more; LAST given now, as the window's second address.
    const size_t beforeSecond = server.requests().size();
    // LAST is 5 here although the history reaches 9: the address must not pull the search back to
    // numbers already known.
    const Result again = run({server.url(path(1)), server.url(path(5)), "--new", "-o", dir.path(), "-q"});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QString());
    QCOMPARE(again.err, QString());
    const std::vector<std::string> asked = server.requests();
    // The gap of 3 plus two questions to spare, five at most. A search starting again from image 1
    // would need more.
    QVERIFY2(asked.size() - beforeSecond <= size_t(3 + 2), qPrintable(QString::number(asked.size() - beforeSecond)));
    for (size_t i = beforeSecond; i < asked.size(); ++i)
        QVERIFY2(asked[i].rfind("HEAD ", 0) == 0, asked[i].c_str());
    const Result told = run({server.url(path(1)), "--new", "-o", dir.path()});
    QCOMPARE(told.exitCode, 0);
    // The sentence begins after a line end, so it stands on a line of its own below the search's
    // steps. The deleted image is mentioned in every update, not just in the first.
    QVERIFY2(told.out.endsWith("\nŽádné nové obrázky. Poslední je stále č. 009. 1 smazaný vynechán.\n"),
             qPrintable(told.out));
    // Nine images on the server less the one deleted.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);
}

// Two updates in one batch, run twice. Series a starts from nothing and series b from a folder
// filled by hand, and both must end with the right count.
void TestCli::newBatch()
{
    TestServer server;
    for (int i = 1; i <= 4; ++i) {
        server.route(QString("/a/a%1.jpg").arg(i), Reply::with(make_jpeg(QSize(8, 8 + i))));
        server.route(QString("/b/b%1.jpg").arg(i), Reply::with(make_jpeg(QSize(9, 8 + i))));
    }
    Reply missing;
    missing.status = 404;
    // Routed again with a 404, so series a ends at 3 while b goes on to 4; the two summaries then
    // differ in their numbers.
    server.route("/a/a4.jpg", missing);
    QTemporaryDir dir;
    // Gallery b was fetched before, by hand: its folder stands for its history.
    QDir().mkpath(dir.filePath("b"));
    // The same bytes the server has, written straight into the folder. The history of this home
    // knows nothing of them.
    for (int i = 1; i <= 2; ++i)
        write_file(dir.filePath(QString("b/b%1.jpg").arg(i)), make_jpeg(QSize(9, 8 + i)));
    const QString a1 = server.url("/a/a1.jpg");
    const QString b1 = server.url("/b/b1.jpg");
    write_file(dir.filePath("galerie.txt"),
               QString("# every night: what is new\n%1 --new -o a\n%2 %3 --new -o b\n")
                   .arg(a1, b1, server.url("/b/b2.jpg"))
                   .toUtf8());

    const Result r = run({"--batch", "galerie.txt"}, dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QStringList lines = r.out.split('\n');
    // For an update the summary adds the sentence with its numbers to each line, so the night's
    // result can be read from these lines alone.
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{"Souhrn dávky:", "  řádek 2: hotovo (0), " + a1 + ": Staženy 3 nové obrázky (č. 1–3).",
                          "  řádek 3: hotovo (0), " + b1 + ": Staženy 2 nové obrázky (č. 3–4).", ""}));
    QCOMPARE(QDir(dir.filePath("a")).entryList(QDir::Files), (QStringList{"a1.jpg", "a2.jpg", "a3.jpg"}));
    QCOMPARE(QDir(dir.filePath("b")).entryList(QDir::Files), (QStringList{"b1.jpg", "b2.jpg", "b3.jpg", "b4.jpg"}));
    // Neither of the two images already in the folder is downloaded again, though no earlier run
    // recorded them.
    QCOMPARE(gets(server, "/b/b1.jpg") + gets(server, "/b/b2.jpg"), 0);

    // The next night: nothing new anywhere, nothing fetched.
    const size_t fetched = server.requests().size();
    const Result again = run({"--batch", "galerie.txt"}, dir.path());
    QCOMPARE(again.exitCode, 0);
    lines = again.out.split('\n');
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{"Souhrn dávky:", "  řádek 2: hotovo (0), " + a1 + ": Žádné nové obrázky. Poslední je stále č. 3.",
                          "  řádek 3: hotovo (0), " + b1 + ": Žádné nové obrázky. Poslední je stále č. 4.", ""}));
    const std::vector<std::string> asked = server.requests();
    // Every question of the second night is a HEAD, so the repeated update transfers no image.
    for (size_t i = fetched; i < asked.size(); ++i)
        QVERIFY2(asked[i].rfind("HEAD ", 0) == 0, asked[i].c_str());
}

// The codes follow the shell's custom of 128 plus the signal's number: 128 + 15 = 143 for SIGTERM
// and 128 + 2 = 130 for SIGINT.
void TestCli::signalEndsAsStop_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM") << SIGTERM << 143;
    QTest::newRow("SIGINT") << SIGINT << 130;
}

// A signal in the middle of an image has to end the job in order: the image under way is reported
// as stopped, its partial file removed, and the finished ones kept.
void TestCli::signalEndsAsStop()
{
    QFETCH(int, sig);
    QFETCH(int, exitCode);
    TestServer server;
    const QByteArray first = make_jpeg(QSize(16, 16));
    const QByteArray second = make_jpeg(QSize(16, 17));
    server.route("/s/1.jpg", Reply::with(first));
    server.route("/s/2.jpg", Reply::with(second));
    // The reply halts partway through its 300000 bytes and does not go on by itself, so the signal
    // is sure to find the download unfinished.
    server.route("/s/3.jpg", Reply::with(QByteArray(300000, 's'), Reply::Fault::StallDuring, 100000));
    server.route("/s/4.jpg", Reply::with(make_jpeg(QSize(16, 18))));
    QTemporaryDir dir;

    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(PIXLOVEC_PROGRAM, {server.url("/s/1.jpg"), server.url("/s/4.jpg"), "-o", dir.path(), "-n", "x",
                               "--parallel", "1"});
    QVERIFY(p.waitForStarted());
    // Image 3 is under way, its first bytes in, once image 2 is saved and the server has sent them.
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // Ends when both conditions hold, after ten seconds, or when the program has gone. The short
    // waits of 20 ms keep the server's count checked even while no output comes.
    while (!(out.contains("x2.jpg: Stažen") && server.requestCount("/s/3.jpg") > 0) && !deadline.hasExpired()
           && p.state() == QProcess::Running) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.contains("x2.jpg: Stažen"), out.constData());
    // The server has seen the request, but its first bytes still need a moment to reach the
    // program.
    QThread::msleep(100);
    ::kill(pid_t(p.processId()), sig);
    // The server is still holding the reply, so the program can finish in this time only by giving
    // up the transfer itself.
    QVERIFY(p.waitForFinished(5000));
    // `NormalExit` means the program left by its own exit with the code below; one killed by the
    // signal would give `CrashExit`.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    out += p.readAllStandardOutput();
    QVERIFY2(out.contains("x3.jpg: Zastaveno\n"), out.constData());
    // The images saved are kept; nothing else is left, no temporary file either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"x1.jpg", "x2.jpg"}));
    QCOMPARE(read_file(dir.filePath("x1.jpg")), first);
    QCOMPARE(read_file(dir.filePath("x2.jpg")), second);
    // Lets the reply still held on the server go, now that the program has ended.
    server.releaseStalls();
}

// The same signal in the phase before a job exists. There is no image to report, so the output has
// to break off after the search's last step.
void TestCli::signalEndsTheUpdatesSearch()
{
    TestServer server;
    server.route("/s/1.jpg", Reply::with(make_jpeg(QSize(16, 16))));
    // Held back before the first byte, so the search's question about number 2 stays without an
    // answer for as long as the test needs.
    server.route("/s/2.jpg", Reply::with(make_jpeg(QSize(16, 17)), Reply::Fault::StallBefore));
    QTemporaryDir dir;

    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(PIXLOVEC_PROGRAM, {server.url("/s/1.jpg"), "--new", "-o", dir.path()});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // The line is printed when the question is about to be asked, so once it is read the search is
    // waiting on number 2.
    while (!out.contains("zkouší se číslo 2\n") && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.contains("zkouší se číslo 2\n"), out.constData());
    QThread::msleep(100);
    ::kill(pid_t(p.processId()), SIGTERM);
    // The search ends at once, not when its question would have timed out.
    QVERIFY(p.waitForFinished(3000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 143);
    out += p.readAllStandardOutput();
    QVERIFY2(out.endsWith("zkouší se číslo 2\n"), out.constData());   // no job, no sentence
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    server.releaseStalls();
}

// Runs the program with a terminal for stdin, stdout and stderr and collects what it draws until
// it ends. `QProcess` gives pipes, under which the program prints plain lines, so the process is
// forked by hand.
Terminal TestCli::runInTerminal(const QStringList& programArgs, const QString& stdoutFile)
{
    QStringList args{PIXLOVEC_PROGRAM};
    args += programArgs;
    QProcessEnvironment env = environment();
    env.insert("TERM", "xterm");
    // These vectors own the bytes, while `argv` and `envp` below hold bare pointers into them.
    // They must be filled completely before the first pointer is taken and stay unchanged until
    // the child has been started.
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    for (const QString& e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    // `execve` finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Terminal t;
    winsize size{};
    // The width is set so that the status line has the same room on every machine, whatever
    // terminal the tests themselves run in.
    size.ws_col = 120;
    size.ws_row = 30;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return t;
    if (pid == 0) {
        // In the child. Only stdout is moved to the file; stdin and stderr stay on the terminal,
        // which is the case `progressOnStderrWithStdoutToAFile` needs.
        if (!stdoutFile.isEmpty()) {
            const int fd = ::open(QFile::encodeName(stdoutFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 126 for a stdout that could not be redirected and 127 for a program that could not
            // be started keep such failures apart from the program's own codes 0 to 4.
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    char buffer[4096];
    for (;;) {
        // The output is read to its end before `waitpid`. The other way round, a program that
        // fills the terminal's buffer would wait for a reader while the test waited for it.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;   // EIO once the child has gone
        t.raw.append(buffer, n);
    }
    ::close(master);
    int status = 0;
    // A program ended by a signal has no exit code: the result goes back with -1 and an empty
    // `screen`, but with `raw` to look into.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return t;
    t.exitCode = WEXITSTATUS(status);

    // What the screen shows: each line as the text after its last carriage
    // return, without the escape that clears the rest of it.
    const QString text = QString::fromUtf8(t.raw).remove(QStringLiteral("\033[K"));
    for (const QString& line : text.split('\n')) {
        QString shown = line;
        // The terminal turns each "\n" into "\r\n", so this last carriage return must go first;
        // otherwise the text after it would be empty for every line. "A\rB\r" becomes "A\rB" and
        // is shown as "B".
        shown.remove(QRegularExpression("\r$"));   // the terminal's own line end
        t.screen << shown.mid(shown.lastIndexOf('\r') + 1);
    }
    return t;
}

// Under a terminal the progress is one line drawn over again, in place of the line per image that
// a pipe gets. Image 2 fails, so the test also sees how an error line and the status line share
// the screen.
void TestCli::terminalShowsOneStatusLine()
{
    TestServer server;
    for (int i = 1; i <= 4; ++i) {
        Reply r = Reply::with(make_jpeg(QSize(30, 30 + i)));
        r.delayMs = 150;   // time for the line to be redrawn
        server.route(QString("/t/%1.jpg").arg(i), r);
    }
    Reply missing;
    missing.status = 404;
    server.route("/t/2.jpg", missing);
    QTemporaryDir dir;

    const Terminal t = runInTerminal({server.url("/t/1.jpg"), server.url("/t/4.jpg"), "-o", dir.path(),
                                      "--on-error", "skip", "-n", "x"});
    QCOMPARE(t.exitCode, 1);
    // The terminal's line ends bring carriage returns too; a count above 4 goes with a status line
    // that was redrawn.
    QVERIFY2(t.raw.count('\r') > 4, t.raw.constData());
    const QStringList& screen = t.screen;
    const QStringList status_lines = screen.filter(QRegularExpression("^Obrázek \\d+ z 4, "));
    // All redraws fall on one line of `screen`. A second match would mean that a line end slipped
    // between two redraws, or that the error left an old status behind.
    QCOMPARE(status_lines.size(), 1);
    // The count goes to 4 of 4 although image 2 failed: it tells how far the job is, not how many
    // images were saved.
    QVERIFY2(status_lines.first().startsWith("Obrázek 4 z 4, "), qPrintable(status_lines.first()));
    QVERIFY2(screen.contains("x2.jpg: Server odpověděl 404 (nenalezeno)"), qPrintable(screen.join('|')));
    QVERIFY(screen.contains("Staženy 3 obrázky, 1 obrázek se nepodařilo stáhnout."));
    // The failure stands above the status line, the summary below it.
    QVERIFY(screen.indexOf("x2.jpg: Server odpověděl 404 (nenalezeno)") < screen.indexOf(status_lines.first()));
    QVERIFY(screen.indexOf("Staženy 3 obrázky, 1 obrázek se nepodařilo stáhnout.") > screen.indexOf(status_lines.first()));
    // No line per saved image on a terminal.
    QVERIFY(screen.filter("Stažen,").isEmpty());
}

// An update passes from the search to the job while it keeps a single status line. The first three
// images lie in the folder from the start, so just 4 to 6 are fetched.
void TestCli::terminalUpdateShowsOneStatusLine()
{
    TestServer server;
    for (int i = 1; i <= 6; ++i) {
        Reply r = Reply::with(make_jpeg(QSize(30, 30 + i)));
        r.delayMs = 100;   // time for the search's steps and the job's line to be drawn
        server.route(QString("/u/%1.jpg").arg(i), r);
    }
    QTemporaryDir dir;
    for (int i = 1; i <= 3; ++i)
        write_file(dir.filePath(QString("%1.jpg").arg(i)), make_jpeg(QSize(30, 30 + i)));

    const Terminal t = runInTerminal({server.url("/u/1.jpg"), "--new", "-o", dir.path()});
    QCOMPARE(t.exitCode, 0);
    // The search's steps were drawn in the status line's place, and the job's line took it over.
    QVERIFY2(t.raw.contains("Hledají se nové obrázky: zkouší se číslo "), t.raw.constData());
    QVERIFY2(t.screen.filter("Hledají se").isEmpty(), qPrintable(t.screen.join('|')));
    // "z 3" and not "z 6": the job's total covers the images of this update alone.
    const QStringList status_lines = t.screen.filter(QRegularExpression("^Obrázek \\d+ z 3, "));
    QCOMPARE(status_lines.size(), 1);
    QVERIFY2(status_lines.first().startsWith("Obrázek 3 z 3, "), qPrintable(status_lines.first()));
    // Below the status line there is just the sentence and the empty end, so the search left
    // nothing behind on the screen.
    QCOMPARE(t.screen.mid(t.screen.indexOf(status_lines.first()) + 1),
             (QStringList{"Staženy 3 nové obrázky (č. 4–6).", ""}));
    QCOMPARE(read_file(dir.filePath("6.jpg")), make_jpeg(QSize(30, 36)));
}

// A series given from its higher number to the lower one is fetched in that order, yet each image
// keeps the name it has on the server.
void TestCli::descendingSeriesKeepsTheServersNames()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 3; ++i) {
        pictures.push_back(make_jpeg(QSize(20, 10 + i)));
        server.route(QString("/d/img%1.jpg").arg(i, 3, 10, QChar('0')), Reply::with(pictures.back()));
    }
    QTemporaryDir dir;
    // Fetched before: a counter that ran up from 3 would have put img002 over it.
    const QByteArray older = make_jpeg(QSize(7, 7));
    write_file(dir.filePath("img005.jpg"), older);
    const Result r = run({server.url("/d/img003.jpg"), server.url("/d/img001.jpg"), "-o", dir.path()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.split('\n').mid(0, 3), (QStringList{saved("img003.jpg", pictures[2]), saved("img002.jpg", pictures[1]),
                                                       saved("img001.jpg", pictures[0])}));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(read_file(dir.filePath(QString("img%1.jpg").arg(i, 3, 10, QChar('0')))), pictures[size_t(i - 1)]);
    // A file of the same base but outside the series' numbers must keep its old bytes.
    QCOMPARE(read_file(dir.filePath("img005.jpg")), older);

    // A counter given runs up as the window's does.
    QTemporaryDir counted;
    const Result c = run({server.url("/d/img003.jpg"), server.url("/d/img001.jpg"), "-o", counted.path(), "-c", "1",
                          "-n", "p"});
    QCOMPARE(c.exitCode, 0);
    // The counter follows the order of the download and not the server's numbers: p001.jpg holds
    // img003 (index 3 - 1 = 2) and p003.jpg holds img001 (index 0).
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(read_file(counted.filePath(QString("p%1.jpg").arg(i, 3, 10, QChar('0')))), pictures[size_t(3 - i)]);
}

// The form meant for a nightly job: the series come from stdin, and with `-q` nothing is printed
// but what went wrong.
void TestCli::quietBatchFromStdinListsFailedLines()
{
    TestServer server;
    for (const char* series : {"a", "b"})
        for (int i = 1; i <= 3; ++i)
            server.route(QString("/%1/%2.jpg").arg(series).arg(i), Reply::with(make_jpeg(QSize(8, 8 + i))));
    Reply missing;
    missing.status = 404;
    server.route("/b/2.jpg", missing);
    const QString a1 = server.url("/a/1.jpg");
    const QString b1 = server.url("/b/1.jpg");
    QTemporaryDir dir;
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(dir.path());
    // "-" in place of a file name makes the batch read its lines from stdin.
    p.start(PIXLOVEC_PROGRAM, {"--batch", "-", "-q", "--on-error", "skip", "-o", "out"});
    QVERIFY(p.waitForStarted());
    p.write(QString("%1 %2 -n a\n%3 %4 -n b\n").arg(a1, server.url("/a/3.jpg"), b1, server.url("/b/3.jpg")).toUtf8());
    // Gives the program the end of its input; without it a reader of stdin would go on waiting for
    // another line.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    // The failed line alone would end with 1, as its summary says; the batch as a whole ends with
    // 4.
    QCOMPARE(p.exitCode(), 4);
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    // Each error names its line and series; the summary keeps the failed lines, for a cron log.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()).split('\n'),
             (QStringList{QString("Řádek 2 dávky (%1): b2.jpg: Server odpověděl 404 (nenalezeno)").arg(b1),
                          "Souhrn dávky, řádky, které se nepodařily:",
                          QString("  řádek 2: některé obrázky se nepodařilo stáhnout (1), %1").arg(b1), ""}));
    QVERIFY(QFile::exists(dir.filePath("out/a3.jpg")));
    QVERIFY(QFile::exists(dir.filePath("out/b3.jpg")));
}

// A server that cannot be reached at all is a fault of the host and not of one image, so the
// remaining images are given up without attempts of their own.
void TestCli::hostThatIsDownFailsTheRestAtOnce()
{
    // A port nobody listens on: every connection is refused.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The port was left at 0, so the system picks a free one, and `getsockname` then tells
        // which it was.
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0);
        port = ntohs(a.sin_port);
        ::close(fd);   // bound, never listened on: refused from now on
    }
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const Result r = run({QString("http://127.0.0.1:%1/i/1.jpg").arg(port), QString("http://127.0.0.1:%1/i/100.jpg").arg(port),
                          "-o", dir.path(), "--on-error", "skip"});
    const qint64 ms = clock.elapsed();
    QCOMPARE(r.exitCode, 1);
    const QStringList errors = r.err.split('\n');
    // The first image's attempt and its retry reach no server; the other 99 are not tried.
    QVERIFY2(!errors.at(0).contains("Server je nedostupný"), qPrintable(errors.at(0)));
    // One hundred images less the first, whose own line carries the real reason and was checked
    // above.
    QCOMPARE(errors.filter(QRegularExpression("^\\d+\\.jpg: Server je nedostupný$")).size(), 99);
    QVERIFY2(r.err.contains("Staženo 0 obrázků, 100 obrázků se nepodařilo stáhnout."), qPrintable(r.err));
    QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));   // a retry's second, not 99 images' retries
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// A 503 with a Retry-After header concerns the whole server, so it must hold back the other images
// as well as the one refused.
void TestCli::retryAfterPausesTheHost()
{
    TestServer server;
    Reply busy;
    busy.status = 503;
    busy.body = "busy";
    busy.headers.push_back({"Retry-After", "1"});
    // The replies are given in order: the first request gets the 503, the repeated one the image.
    // The job can therefore end with 0 once the pause is over.
    server.route("/p/1.jpg", std::vector<Reply>{busy, Reply::with(make_jpeg(QSize(8, 9)))});
    Reply second = Reply::with(make_jpeg(QSize(8, 11)));
    second.delayMs = 200;   // it ends after the 503 has come
    server.route("/p/2.jpg", second);
    server.route("/p/3.jpg", Reply::with(make_jpeg(QSize(8, 12))));
    QTemporaryDir dir;
    // Two at once: image 3 would follow image 2 as it ends, well within the second.
    const Result r = run({server.url("/p/1.jpg"), server.url("/p/3.jpg"), "-o", dir.path(), "-j", "2",
                          "--no-prefetch"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    std::optional<std::chrono::steady_clock::time_point> refused, third;
    for (const ReceivedRequest& q : server.log()) {
        // Image 1 is asked for twice, so only its first request is kept: the pause runs from the
        // refusal and not from the retry.
        if (q.path == "/p/1.jpg" && !refused)
            refused = q.at;
        if (q.path == "/p/3.jpg")
            third = q.at;
    }
    // If either image was not asked for, its time is unset and must not be read below.
    QVERIFY(refused && third);
    // The whole server waited the second it asked for, not only image 1.
    QVERIFY2(*third - *refused >= std::chrono::milliseconds(900),
             qPrintable(QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(*third - *refused).count())));
}

// Checks the requests as the server received them, on both images, so an option applied to the
// first request alone would be found out.
void TestCli::requestOptionsReachTheServer()
{
    TestServer server;
    server.route("/r/1.jpg", Reply::with(make_jpeg(QSize(8, 9))));
    server.route("/r/2.jpg", Reply::with(make_jpeg(QSize(8, 10))));
    QTemporaryDir dir;
    const QString cookies = dir.filePath("cookies.txt");
    // One line of the cookies.txt format, its seven fields parted by tabs: domain, whether
    // subdomains count, path, whether HTTPS is required, expiry, name and value. HTTPS must not be
    // required here, since the test server speaks plain HTTP.
    write_file(cookies, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tcookie-secret\n");
    const Result r = run({server.url("/r/1.jpg"), server.url("/r/2.jpg"), "-o", dir.filePath("o"), "--user-agent",
                          "Galerie/2 (test)", "--header", "X-Gallery: one", "--header", "Authorization: Bearer hdr-secret",
                          "--cookies", cookies, "-v"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const auto log = server.log();
    // Two images, two requests: a plain job sends no questions ahead of its downloads.
    QCOMPARE(log.size(), size_t(2));
    for (const ReceivedRequest& q : log) {
        // Comparing the whole list of values also shows that the header came once, with the given
        // text in place of a default and not beside it.
        QCOMPARE(q.values("user-agent"), std::vector<std::string>{"Galerie/2 (test)"});
        QCOMPARE(q.values("x-gallery"), std::vector<std::string>{"one"});
        QCOMPARE(q.values("authorization"), std::vector<std::string>{"Bearer hdr-secret"});
        QCOMPARE(q.values("cookie"), std::vector<std::string>{"session=cookie-secret"});
    }
    // -v: each request and its reply's status, and never a header's or a cookie's value.
    QCOMPARE(r.err, QString("GET %1: 200\nGET %2: 200\n").arg(server.url("/r/1.jpg"), server.url("/r/2.jpg")));
}

// The test server's certificate is unknown to the system, so the first row must fail, and each
// further row names one way of making it known.
void TestCli::certificatesTrusted_data()
{
    QTest::addColumn<QString>("how");   // an option, or a variable of the environment
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the system's only") << "" << 3;
    QTest::newRow("--cacert") << "--cacert" << 0;
    QTest::newRow("CURL_CA_BUNDLE") << "CURL_CA_BUNDLE" << 0;
    QTest::newRow("SSL_CERT_FILE") << "SSL_CERT_FILE" << 0;
}

// Uses its own `QProcess` because the way to the certificate is, in two of the rows, a variable of
// the environment, which `run` offers no way to set.
void TestCli::certificatesTrusted()
{
    QFETCH(QString, how);
    TestServer server(true);
    server.route("/c/1.jpg", Reply::with(make_jpeg(QSize(8, 9))));
    server.route("/c/2.jpg", Reply::with(make_jpeg(QSize(8, 10))));
    QTemporaryDir dir;
    // The certificate names localhost.
    QStringList args{QString("https://localhost:%1/c/1.jpg").arg(server.port()),
                     QString("https://localhost:%1/c/2.jpg").arg(server.port()), "-o", dir.path()};
    QProcess p;
    QProcessEnvironment env = environment();
    // Removed first in every row: a value taken over from the machine running the tests could make
    // the first row succeed, or hide which of the two variables worked.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        env.remove(name);
    if (how == "--cacert")
        args << how << TestServer::certificateFile();
    else if (!how.isEmpty())
        env.insert(how, TestServer::certificateFile());
    p.setProcessEnvironment(env);
    p.start(PIXLOVEC_PROGRAM, args);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QTEST(p.exitCode(), "exitCode");
    // The failure has to be about trust. Any other reason, such as a refused connection, would end
    // with the same code and prove nothing.
    if (p.exitCode() != 0)
        QVERIFY2(err.startsWith("1.jpg: Certifikát serveru není důvěryhodný"), qPrintable(err));
    else
        QVERIFY(QFile::exists(dir.filePath("2.jpg")));
}

// Keeps three sources in step: the text of `--help`, the man page and the settings table. An
// option, default, key, variable or exit code listed in one place and not in the other fails here
// with its name.
void TestCli::manPageAgreesWithHelp()
{
    const Result help = run({"--help"});
    QCOMPARE(help.exitCode, 0);
    const QString man = QString::fromUtf8(read_file(PIXLOVEC_MAN_PAGE));
    QVERIFY(!man.isEmpty());
    // Cuts one section out of the page, from its heading to the next one. A section that does not
    // exist gives an empty text, so the checks on it fail.
    auto section = [&](const QString& name) {
        const qsizetype from = man.indexOf(".SH " + name + "\n");
        const qsizetype to = man.indexOf("\n.SH ", from + 1);
        return from < 0 ? QString() : man.mid(from, to - from);
    };
    // The man page's entries of OPTIONS by long name: the line that names
    // the option and the text up to the next entry, "\-" read as "-".
    std::map<QString, QString> entries;
    // Each entry starts with a .TP line. The first piece is whatever stands between the heading
    // and the first entry, and `mid(1)` drops it.
    const QStringList blocks = section("OPTIONS").split("\n.TP\n").mid(1);
    for (const QString& block : blocks) {
        // The last entry would otherwise run on into any paragraph that follows the list; .PP
        // marks where that begins.
        QString text = block.section("\n.PP\n", 0, 0);
        text.replace("\\-", "-");
        // Only the entry's first line names its option. Other options mentioned in the text below
        // must not be taken for the key.
        const auto name = QRegularExpression("--([a-z-]+)").match(text.section('\n', 0, 0));
        QVERIFY2(name.hasMatch(), qPrintable(text));
        entries[name.captured(1)] = text;
    }
    // Every option --help lists has an entry with its short name and its default, and no other.
    std::set<QString> listed;
    QString current;
    for (const QString& line : help.out.split('\n')) {
        // Matches both forms in the help, "  -o, --output" and "      --header": four characters,
        // either the short option with its comma or spaces, stand before the long name.
        const auto option = QRegularExpression("^  (?:-(\\w), |    )--([a-z-]+)").match(line);
        if (option.hasMatch()) {
            // Kept over the following lines, because a default may stand on a continuation line of
            // the option's description.
            current = option.captured(2);
            listed.insert(current);
            QVERIFY2(entries.count(current), qPrintable("not in the man page: --" + current));
            const QString entryLine = entries[current].section('\n', 0, 0);
            if (!option.captured(1).isEmpty())
                QVERIFY2(entryLine.contains(" -" + option.captured(1) + " "), qPrintable(entryLine));
        }
        // For example "(výchozí: 4)" in the help asks for "Default: 4" in that option's entry.
        const auto fallback = QRegularExpression("\\(výchozí: ([0-9a-z]+)[,) ]").match(line);
        if (fallback.hasMatch() && !current.isEmpty())
            QVERIFY2(entries[current].contains("Default: " + fallback.captured(1)),
                     qPrintable("--" + current + ": " + fallback.captured(1)));
    }
    // The other direction: an entry whose option is no longer in the help is reported too.
    for (const auto& [name, text] : entries)
        QVERIFY2(listed.count(name), qPrintable("not in --help: --" + name));

    // Every key of the settings file, the environment, and the exit codes.
    const QString settings = section("SETTINGS");
    // The key must stand in a bold macro line, .B or .BR, at its start or after a space or a
    // quote, and end at a word boundary, so a longer key with the same beginning does not stand in
    // for it.
    for (const SettingRow& row : settings_table())
        QVERIFY2(QRegularExpression(QString("\\.BR? (.*[\" ])?%1\\b").arg(row.key)).match(settings).hasMatch(), row.key);
    for (const char* name : {"http_proxy", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        QVERIFY2(section("ENVIRONMENT").contains(name), name);
        QVERIFY2(help.out.contains(name), name);
    }
    // The large ones are 128 plus a signal's number: 1 for SIGHUP, 2 for SIGINT, 13 for SIGPIPE
    // and 15 for SIGTERM.
    for (const char* code : {"0", "1", "2", "3", "4", "129", "130", "141", "143"}) {
        QVERIFY2(QRegularExpression(QString("\\.BR? (.*[\" ])?%1\\b").arg(code)).match(section("EXIT STATUS")).hasMatch(), code);
        // The spaces on both sides keep "1" from being found inside "130" or "141".
        QVERIFY2(help.out.contains(QString(" %1 ").arg(code)), code);
    }
    QVERIFY(!section("EXAMPLES").isEmpty());
}

// Missing levels of the `-o` folder are created together, and when one of them cannot be, the
// message names that level.
void TestCli::folderMadeWhole()
{
    TestServer server;
    const QByteArray picture = make_jpeg(QSize(9, 9));
    server.route("/f/1.jpg", Reply::with(make_jpeg(QSize(9, 8))));
    server.route("/f/2.jpg", Reply::with(picture));
    QTemporaryDir dir;
    // Relative to the current folder, as mkdir -p takes it.
    const Result r = run({server.url("/f/1.jpg"), server.url("/f/2.jpg"), "-o", "a/b/c"}, dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(read_file(dir.filePath("a/b/c/2.jpg")), picture);

    // A level that is a file is named, with its reason, under the C locale too.
    write_file(dir.filePath("afile"), "x");
    const Result f = run({server.url("/f/1.jpg"), server.url("/f/2.jpg"), "-o", dir.filePath("afile/b/c")},
                         dir.path(), "C");
    QCOMPARE(f.exitCode, 3);
    // The path asked for was afile/b/c, but the message stops at afile, the level that stands in
    // the way.
    QCOMPARE(f.err, QString("Složku %1/afile nelze vytvořit: soubor tohoto jména už existuje.\n").arg(dir.path()));
}

// A reader that goes away, here `head` after one line, ends the job like a signal does: no partial
// files, and the history agrees with the folder.
void TestCli::closedPipeEndsAsStop()
{
    TestServer server;
    // With one image at a time, the delays alone of 50 images add up to a second, long enough for
    // the closed pipe to be noticed on the way.
    for (int i = 1; i <= 50; ++i) {
        Reply reply = Reply::with(make_jpeg(QSize(10, 10 + i)));
        reply.delayMs = 20;   // the reader has gone long before the last one
        server.route(QString("/h/%1.jpg").arg(i), reply);
    }
    QTemporaryDir dir;
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(dir.path());
    // PIPESTATUS[0] is the exit code of the program; the pipeline's own code would be that of
    // `head`. It is a feature of bash, so the command is not given to a plain sh.
    const QString command = QString("'%1' '%2' '%3' -j 1 -o out | head -1; echo \"exit ${PIPESTATUS[0]}\"")
                                .arg(PIXLOVEC_PROGRAM, server.url("/h/1.jpg"), server.url("/h/50.jpg"));
    p.start("bash", {"-c", command});
    QVERIFY(p.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    // The image line that `head` let through, the line with the exit code, and the empty end.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith("1.jpg: Stažen, "), qPrintable(lines.at(0)));
    // 128 + SIGPIPE, as the shell reports a pipe's end, but the job ended as Stop ends it.
    QCOMPARE(lines.at(1), QString("exit 141"));
    const QStringList files = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // All 50 files would mean that the job did not notice the closed pipe and ran to its end.
    QVERIFY(files.size() < 50);
    for (const QString& f : files)
        QVERIFY2(QRegularExpression("^\\d+\\.jpg$").match(f).hasMatch(), qPrintable(f));   // nothing partial

    // What was saved is in the history.
    auto opened = SeriesHistory::open(m_home->filePath("data/Pixlovec/historie.sqlite"));
    // Opened by the test itself once the program has finished; an error would leave another
    // alternative in the variant, and the history must not be taken from it.
    QVERIFY(std::holds_alternative<SeriesHistory::Opened>(opened));
    const auto& history = *std::get<SeriesHistory::Opened>(opened).history;
    const auto series = history.list();
    QCOMPARE(series.size(), size_t(1));
    qint64 recorded = 0;
    // Only images in the state `Saved` are counted. An image that was under way when the pipe
    // closed may be recorded in another state without upsetting the sum.
    for (const auto& [number, image] : history.images(series.front().id))
        recorded += image.state == ImageState::Saved;
    QCOMPARE(recorded, qint64(files.size()));
}

// With stdout going to a file, progress and results part: the terminal still shows the status line
// through stderr, and the file gets the plain output without control characters.
void TestCli::progressOnStderrWithStdoutToAFile()
{
    TestServer server;
    for (int i = 1; i <= 4; ++i) {
        Reply r = Reply::with(make_jpeg(QSize(30, 30 + i)));
        r.delayMs = 150;   // time for the line to be redrawn
        server.route(QString("/t/%1.jpg").arg(i), r);
    }
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    const Terminal t = runInTerminal({server.url("/t/1.jpg"), server.url("/t/4.jpg"), "-o", dir.filePath("o")}, log);
    QCOMPARE(t.exitCode, 0);
    // The status line on the terminal (stderr), a line for each image in the file.
    QVERIFY2(t.raw.count('\r') > 4, t.raw.constData());
    const QStringList status_lines = t.screen.filter(QRegularExpression("^Obrázek \\d+ z 4, "));
    QCOMPARE(status_lines.size(), 1);
    QVERIFY(t.screen.filter("Stažen,").isEmpty());
    const QString out = QString::fromUtf8(read_file(log));
    QVERIFY(plain(out));
    // Four images, the closing sentence and the empty end make six.
    QCOMPARE(out.split('\n').size(), 6);
    QVERIFY2(out.startsWith("1.jpg: Stažen, "), qPrintable(out));
    QVERIFY(out.endsWith("Všechny obrázky byly staženy.\n"));
}


void TestCli::checkFolder_data()
{
    QTest::addColumn<QByteArray>("second");   // 2.jpg; 1.jpg and 3.jpg are whole
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QByteArray jpeg = make_jpeg(QSize(30, 20));
    QTest::newRow("all whole") << jpeg << 0
                               << "Zkontrolovány 3 soubory: 3 v pořádku, 0 poškozených, 0 zástupných.\n";
    QTest::newRow("a phone's block after the end") << jpeg + phoneBlock() << 0
                                                   << "Zkontrolovány 3 soubory: 3 v pořádku, 0 poškozených, 0 zástupných.\n";
    // Half of the bytes keep the beginning of a JPEG and lose its end, as a broken transfer does.
    QTest::newRow("cut short") << jpeg.left(jpeg.size() / 2) << 1
                               << "2.jpg: Poškozený – Obrázek je neúplný nebo poškozený\n"
                                  "Zkontrolovány 3 soubory: 2 v pořádku, 1 poškozený, 0 zástupných.\n";
    // 30 by 10 are the dimensions `checkFolder` gives to 1.jpg, so both files have the same bytes.
    // Such a picture is whole, yet counted apart as a possible placeholder.
    QTest::newRow("the same as 1") << make_jpeg(QSize(30, 10)) << 1
                                   << "2.jpg: Zástupný – Stejný obrázek jako č. 1 (zástupný obrázek?)\n"
                                      "Zkontrolovány 3 soubory: 2 v pořádku, 0 poškozených, 1 zástupný.\n";
}

// Checks a folder against a series given by its addresses. The history of this home is empty, so
// the names to expect come from those two addresses.
void TestCli::checkFolder()
{
    QFETCH(QByteArray, second);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("g"));
    write_file(dir.filePath("g/1.jpg"), make_jpeg(QSize(30, 10)));
    write_file(dir.filePath("g/2.jpg"), second);
    // A phone's photo with its block, as phones save it: whole in every row.
    write_file(dir.filePath("g/3.jpg"), make_jpeg(QSize(30, 30)) + phoneBlock());
    // No server: the check asks for nothing.
    const Result r = run({"--check", "g", "http://127.0.0.1:1/g/1.jpg", "http://127.0.0.1:1/g/3.jpg"}, dir.path());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, QString());
    // The check reads and reports; even a damaged file keeps its bytes.
    QCOMPARE(read_file(dir.filePath("g/2.jpg")), second);

    // Quiet, the lines are errors and the count is left out.
    const Result q = run({"--check", "g", "http://127.0.0.1:1/g/1.jpg", "http://127.0.0.1:1/g/3.jpg", "-q"},
                         dir.path());
    QCOMPARE(q.exitCode, exitCode);
    QCOMPARE(q.out, QString());
    // `out` ends with a line end, so its last field is empty, the one before is the count, and
    // fields 0 to -3 are the lines about single files. For the row "cut short" that is one line,
    // for "all whole" nothing.
    QCOMPARE(q.err, out.section('\n', 0, -3, QString::SectionIncludeTrailingSep));
}

// `--check` with a folder alone: the names and addresses come from what the history kept of the
// earlier job, even where the names on disk differ from the server's.
void TestCli::checkRememberedSeries()
{
    TestServer server;
    for (int i = 1; i <= 3; ++i)
        server.route(QString("/m/p%1.jpg").arg(i, 2, 10, QChar('0')), Reply::with(make_jpeg(QSize(10 + i, 9))));
    QTemporaryDir dir;
    // The base p is the server's, and the counter starts at 7 with three digits, so p01, p02 and
    // p03 are saved as p007, p008 and p009.
    const Result job = run({server.url("/m/p01.jpg"), server.url("/m/p03.jpg"), "-o", "m", "-c", "7", "-w", "3"},
                           dir.path());
    QCOMPARE(job.exitCode, 0);
    const QByteArray eighth = read_file(dir.filePath("m/p008.jpg"));
    // Cutting off the last 40 bytes takes the image's end with it, so p008.jpg counts as
    // incomplete.
    write_file(dir.filePath("m/p008.jpg"), eighth.left(eighth.size() - 40));
    // Another base in the folder is not of the series.
    write_file(dir.filePath("m/q001.jpg"), "not a picture");
    const size_t asked = server.requests().size();

    // The folder's series as the history remembers it: its base, counter and width.
    const Result r = run({"--check", dir.filePath("m")}, dir.path());
    QCOMPARE(r.exitCode, 1);
    // Three files are counted, not four: q001.jpg is no picture at all, and would be reported if
    // the check took in the whole folder.
    QCOMPARE(r.out, QString("p008.jpg: Poškozený – Obrázek je neúplný nebo poškozený\n"
                            "Zkontrolovány 3 soubory: 2 v pořádku, 1 poškozený, 0 zástupných.\n"));
    QCOMPARE(server.requests().size(), asked);

    // Fetched again, from the addresses the history has, under its name.
    const Result again = run({"--check", dir.filePath("m"), "--refetch"}, dir.path());
    QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
    // Once by the job and once by the refetch. The damaged p008.jpg was thus traced back to
    // p02.jpg on the server.
    QCOMPARE(gets(server, "/m/p02.jpg"), 2);
    // One request more in total: the two whole images are not even asked about.
    QCOMPARE(server.requests().size(), asked + 1);
    QCOMPARE(read_file(dir.filePath("m/p008.jpg")), eighth);
}

// `--refetch` runs three stages in one go: a check, the download of what was found damaged, and a
// second check whose result decides the exit code.
void TestCli::refetchFetchesOnlyTheDamaged()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 4; ++i) {
        pictures.push_back(make_jpeg(QSize(16, 10 + i)));
        server.route(QString("/r/%1.jpg").arg(i), Reply::with(pictures.back()));
    }
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("r"));
    write_file(dir.filePath("r/1.jpg"), pictures[0]);
    // The block is not on the server, so fetching this file again would lose it. That it is still
    // there at the end shows the file was not replaced.
    write_file(dir.filePath("r/2.jpg"), pictures[1] + phoneBlock());   // whole, and kept as it is
    write_file(dir.filePath("r/3.jpg"), pictures[2].left(pictures[2].size() / 2));
    write_file(dir.filePath("r/4.jpg"), pictures[3]);
    const QStringList args{"--check", "r", server.url("/r/1.jpg"), server.url("/r/4.jpg")};

    const Result r = run(args + QStringList{"--refetch"}, dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.startsWith("3.jpg: Poškozený – Obrázek je neúplný nebo poškozený\n"
                              "Zkontrolovány 4 soubory: 3 v pořádku, 1 poškozený, 0 zástupných.\n"),
             qPrintable(r.out));
    // The size in this line is that of the whole picture, where the file held half of it before.
    QVERIFY2(r.out.contains(saved("3.jpg", pictures[2])), qPrintable(r.out));
    QVERIFY2(r.out.endsWith("Zkontrolovány 4 soubory: 4 v pořádku, 0 poškozených, 0 zástupných.\n"),
             qPrintable(r.out));
    // Of the four images in the folder just the damaged one leads to a request, and it is a GET.
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(gets(server, "/r/3.jpg"), 1);
    QCOMPARE(read_file(dir.filePath("r/3.jpg")), pictures[2]);
    QCOMPARE(read_file(dir.filePath("r/2.jpg")), pictures[1] + phoneBlock());

    // The folder checks whole now, and nothing more is asked for.
    const Result after = run(args + QStringList{"--refetch"}, dir.path());
    QCOMPARE(after.exitCode, 0);
    // With nothing damaged there is neither a download nor a second check, so a single count is
    // printed.
    QCOMPARE(after.out, QString("Zkontrolovány 4 soubory: 4 v pořádku, 0 poškozených, 0 zástupných.\n"));
    QCOMPARE(server.requests().size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
