// A whole job and a whole search driven without a window: job/, net/ and a
// small view of the test's own, under QCoreApplication only.

#include "job/hledani_zadani.h"
#include "net/end_search.h"
#include "net/hledani_posledniho.h"
#include "words/failure_text.h"
#include "net/job_runner.h"
#include "net/transfer_series.h"

#include "fixtures.h"
#include "libcurl_ready.h"
#include "recording_view.h"
#include "test_server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <map>
#include <sys/xattr.h>

namespace {

// found and address are filled together when the search ends on a number, and error is then empty.
// Every other ending, including a refusal or a timeout, leaves those two empty and puts a text in
// error, so a test can compare all the fields without first asking which case it got.
struct SearchEnd {
    QString found;     // the last number, as written in its address
    QString error;     // the search's own text, "first" when the first is missing
    QString address;   // of the last number
};

// A whole search for a series' end from its first address, with no window.
SearchEnd searchEnd(const QString& first, const Nastaveni& n, int timeoutMs)
{
    // Declared before the search because the callbacks write to it by reference. Locals are
    // destroyed in reverse order, so the search goes first on every return and cannot call back
    // into a dead result.
    SearchEnd r;
    auto started = startEndSearch(nullptr, TransferSettings{}, n, first, QString(),
                                  {[](const QString&) {}, [&](const EndSearchOutcome& o) {
                                       if (o.end == EndSearchOutcome::End::Found) {
                                           r.found = o.number;
                                           r.address = o.address;
                                       } else {
                                           // A missing first address gets a fixed word instead of
                                           // the failure's wording, so that a caller can tell
                                           // "there is no series here" from a search that broke
                                           // off further on.
                                           r.error = o.end == EndSearchOutcome::End::FirstMissing
                                               ? QString("first")
                                               : failure_text(o.reason);
                                       }
                                   }});
    // A refused start holds no search object, so this has to be ruled out before the std::get
    // below, which would throw on the wrong alternative.
    if (std::holds_alternative<EndSearchRefusal>(started))
        return {{}, "no series", {}};
    const HledaniPosledniho& hledani = *std::get<std::unique_ptr<HledaniPosledniho>>(started);
    // The loop ends on whichever comes first, the search's own end or the deadline. Events are
    // pumped by hand because a test slot runs without an event loop of its own.
    const QDeadlineTimer deadline(timeoutMs);
    while (hledani.bezi() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The search is asked once more, not the deadline: a search that finished just as the time ran
    // out still counts as finished. Leaving here destroys the running search along with its owner.
    if (hledani.bezi())
        return {{}, "timed out", {}};
    return r;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration, initTestCase first. A slot
// named with _data fills a table, and its partner then runs once for each row, fetching columns by
// name. The type given to QFETCH must match the one given to addColumn. Each test builds its own
// server, folder and view, so no state passes from one row to the next.
class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void jobsRunOneAfterAnother_data();
    void jobsRunOneAfterAnother();
    void searchFindsTheEnd_data();
    void searchFindsTheEnd();
    void savedFilesNoteWhereTheyCameFrom_data();
    void savedFilesNoteWhereTheyCameFrom();
    void placeholdersAreNotSaved_data();
    void placeholdersAreNotSaved();
    void searchPassesNoPlaceholder_data();
    void searchPassesNoPlaceholder();
    void onlyWholePicturesAreSaved_data();
    void onlyWholePicturesAreSaved();
};

// Runs once before all the other slots; if a check fails here, Qt Test runs none of them.
void TestHeadless::initTestCase()
{
    QVERIFY(libcurl_ready());
    // The class is looked up by its name, so this needs no header from the GUI module. It guards
    // the point of the whole test: linking in a GUI application object by mistake would fail at
    // once.
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
}

void TestHeadless::jobsRunOneAfterAnother_data()
{
    QTest::addColumn<int>("parallel");
    QTest::addColumn<bool>("prefetch");
    QTest::newRow("one at a time") << 1 << false;
    QTest::newRow("one at a time, asked early") << 1 << true;
    QTest::newRow("three at once") << 3 << false;
}

// Two jobs go through the same runner, view and folder in turn, so anything the first leaves
// behind, such as old rows or a running flag, would show up in the second.
void TestHeadless::jobsRunOneAfterAnother()
{
    QFETCH(int, parallel);
    QFETCH(bool, prefetch);
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 6; ++i) {
        // Widths run from 11 to 16, so every body differs and a picture saved under the wrong
        // number fails the comparison.
        pictures.push_back(make_jpeg(QSize(10 + i, 10)));
        server.route(QString("/g/p%1.jpg").arg(i), Reply::with(pictures.back()));
    }
    // Replaces the route made in the loop. pictures still has its entry for 4, so the index stays
    // the number less one: pictures[5] is p6.
    server.route("/g/p4.jpg", [] { Reply r; r.status = 404; r.body = "gone"; return r; }());
    QTemporaryDir dir;
    // Declared before the runner that is given a reference to it, and so destroyed after it.
    RecordingView view;
    QStringList errors;
    // Collects what the runner reports outside the view. It has to stay empty to the end, even
    // though p4 fails in the second job: a missing image belongs in the table and the final box.
    JobRunner runner(view, [&](const QString& e) { errors << e; });
    view.watch(runner.job());
    Nastaveni n;
    n.parallel = parallel;
    n.prefetch = prefetch;
    // With no retries, each failure is final after one request and the test does not wait between
    // attempts.
    n.retries = 0;

    // A whole series, then one past a missing image that the job skips.
    runner.start({server.url("/g/p1.jpg"), server.url("/g/p3.jpg"), dir.path(), "1", 3, "x"}, n);
    // The macro keeps processing events while it waits, which is what lets the job move on. It
    // returns from the test on a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);
    QCOMPARE(view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
    // Numbering starts at 1 with three digits, so p1 to p3 become x001.jpg to x003.jpg. Column 1
    // of the table holds the row's state.
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(read_file(dir.filePath(QString("x%1.jpg").arg(i, 3, 10, QChar('0')))), pictures[size_t(i - 1)]);
        QCOMPARE(view.bunka(i, 1), QString("Stažen"));
    }
    // One preview is expected for the whole job, that of the first image, also when three are
    // downloaded at once.
    QCOMPARE(view.previews, QStringList{dir.filePath("x001.jpg")});

    // The view adds each box to the list, so the first job's must go before the second job's are
    // counted.
    view.boxes.clear();
    n.on_error = Nastaveni::PriChybe::Preskocit;
    runner.start({server.url("/g/p3.jpg"), server.url("/g/p6.jpg"), dir.path(), "10", 2, "y"}, n);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);
    // The second job's rows count from 1 again: p3 is row 1 and the missing p4 is row 2. Column 9
    // holds the reason for the failure.
    QCOMPARE(view.bunka(2, 1), QString("Nelze stáhnout"));
    QCOMPARE(view.bunka(2, 9), QString("Server odpověděl 404 (nenalezeno)"));
    QCOMPARE(view.boxes.size(), 1);
    QVERIFY2(view.boxes.first().startsWith("Zpráva: Staženy 3 obrázky, 1 obrázek se nepodařilo stáhnout."),
             qPrintable(view.boxes.first()));
    // A skipped image uses up its number. p3 to p6 map to y10 to y13, so p6 is y13 and y11 stays a
    // gap; if the numbers closed up, p6 would land in y12.
    QCOMPARE(read_file(dir.filePath("y13.jpg")), pictures[5]);
    QVERIFY(!QFile::exists(dir.filePath("y11.jpg")));
    QVERIFY(errors.isEmpty());
    // Neither the finished downloads nor the failed one may leave a temporary file behind.
    QCOMPARE(temp_files(dir.path()), QStringList());
}

void TestHeadless::searchFindsTheEnd_data()
{
    // A server that gets HEAD wrong is asked with ranged GETs from then on.
    QTest::addColumn<int>("head");   // TestServer::Head
    QTest::addColumn<bool>("switches");
    QTest::newRow("HEAD answered") << int(TestServer::Head::Answer) << false;
    QTest::newRow("HEAD refused") << int(TestServer::Head::Refuse) << true;
    QTest::newRow("HEAD hung up on") << int(TestServer::Head::Drop) << true;
    QTest::newRow("HEAD answered with a body after it") << int(TestServer::Head::BodyAfter) << true;
}

// Checks two things: that the search stops at 13, the last number with a route, and which request
// methods it used on the way there.
void TestHeadless::searchFindsTheEnd()
{
    QFETCH(int, head);
    TestServer server;
    server.setHead(TestServer::Head(head));
    for (int i = 1; i <= 13; ++i)
        server.route(QString("/c/%1.png").arg(i, 2, 10, QChar('0')), Reply::with(make_picture("PNG", QSize(4, 4))));
    const SearchEnd end = searchEnd(server.url("/c/01.png"), Nastaveni{}, 10000);
    QCOMPARE(end.error, QString());
    // The number is compared as text, since the addresses are padded to two digits and the search
    // must keep to that form.
    QCOMPARE(end.found, QString("13"));
    QCOMPARE(end.address, server.url("/c/13.png"));

    QStringList methods;
    for (const auto& r : server.requests())
        methods << QString::fromStdString(r).section(' ', 0, 0);
    // The first word of each request line is its method. indexOf gives -1 when no GET was sent,
    // which is what a server with a working HEAD must lead to.
    const qsizetype firstGet = methods.indexOf("GET");
    QFETCH(bool, switches);
    QCOMPARE(firstGet >= 0, switches);
    // Once the first GET is out, no HEAD may follow. HEAD, GET, GET passes, while HEAD, GET, HEAD
    // fails, because it would mean the search forgot what it had learned about the server.
    if (switches)
        QVERIFY2(!methods.mid(firstGet).contains("HEAD"), qPrintable(methods.join(' ')));
}

namespace {

// A named attribute of `file` as getfattr shows it; null when it has none.
QByteArray attribute(const QString& file, const QString& name)
{
    // The values are read with an outside tool, so the test does not depend on the program's own
    // code for attributes. The arguments go as a list with no shell between, so names need no
    // quoting.
    QProcess getfattr;
    getfattr.start("getfattr", {"--only-values", "--absolute-names", "-n", name, file});
    // waitForFinished is also false when the tool could not be started. A missing attribute shows
    // as a nonzero exit code, and both cases end as a null array.
    if (!getfattr.waitForFinished(10000) || getfattr.exitCode() != 0)
        return {};
    return getfattr.readAllStandardOutput();
}

// Tries a real write, since support depends on the file system and its mount and not on the
// platform alone. The probe file is removed again whether or not that worked.
bool userAttributesIn(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + "/probe");
    write_file(QString::fromLocal8Bit(probe), "x");
    const bool ok = ::setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(QString::fromLocal8Bit(probe));
    return ok;
}

} // namespace

void TestHeadless::savedFilesNoteWhereTheyCameFrom_data()
{
    QTest::addColumn<QString>("credentials");   // put before the host in the addresses
    QTest::addColumn<int>("referer");           // Nastaveni::Referer
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<bool>("serverTime");
    QTest::addColumn<qint64>("expectedTime");   // -1: the time of the download
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    // 1445412480 is the date above in seconds since 1970: 16729 whole days make 1445385600, and
    // 07:28:00 UTC adds 26880.
    QTest::newRow("no Referer, the server's time") << QString() << int(Nastaveni::Referer::Zadny) << date << true
                                                    << qint64(1445412480);
    QTest::newRow("the folder as Referer") << QString() << int(Nastaveni::Referer::Slozka) << date << true
                                           << qint64(1445412480);
    // No Last-Modified header is sent in this row, so it also covers a server that gives no date.
    QTest::newRow("user and password left out") << QString("jan:tajn%C3%A9@") << int(Nastaveni::Referer::Slozka)
                                                << QByteArray() << true << qint64(-1);
    QTest::newRow("the server's time turned off") << QString() << int(Nastaveni::Referer::Zadny) << date << false
                                                  << qint64(-1);
    QTest::newRow("a date that cannot be read") << QString() << int(Nastaveni::Referer::Zadny)
                                                << QByteArray("yesterday") << true << qint64(-1);
}

// Downloads two files and reads back their attributes and modification times. Where the tool or
// the file system cannot do this, the row is skipped, not failed.
void TestHeadless::savedFilesNoteWhereTheyCameFrom()
{
    QFETCH(QString, credentials);
    QFETCH(int, referer);
    QFETCH(QByteArray, lastModified);
    QFETCH(bool, serverTime);
    QFETCH(qint64, expectedTime);
    if (QStandardPaths::findExecutable("getfattr").isEmpty())
        QSKIP("getfattr is not installed (Debian package attr)");
    QTemporaryDir dir;
    if (!userAttributesIn(dir.path()))
        QSKIP("the temporary folder's file system keeps no user attributes");

    TestServer server;
    // Two pictures of their own: the same one twice would be a placeholder's copy.
    for (int i = 1; i <= 2; ++i) {
        Reply reply = Reply::with(make_jpeg(QSize(12, 8 + i)));
        if (!lastModified.isEmpty())
            reply.headers.push_back({"Last-Modified", lastModified});
        server.route(QString("/o/a%1.jpg").arg(i), reply);
    }
    // An older file of the name is replaced, attributes and all.
    write_file(dir.filePath("b2.jpg"), "old");
    RecordingView view;
    JobRunner runner(view, [](const QString&) {});
    view.watch(runner.job());
    Nastaveni n;
    n.retries = 0;
    n.referer = Nastaveni::Referer(referer);
    n.server_time = serverTime;
    // The credentials go in right after the scheme, and an empty string leaves the address as it
    // was. server.url() itself never has them, so it serves below as the expected, bare address.
    const QString first = server.url("/o/a1.jpg").replace("://", "://" + credentials);
    const QString last = server.url("/o/a2.jpg").replace("://", "://" + credentials);
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    runner.start({first, last, dir.path(), "1", 1, "b"}, n);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);
    QCOMPARE(view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});

    for (int i = 1; i <= 2; ++i) {
        const QString file = dir.filePath(QString("b%1.jpg").arg(i));
        const QString asked = server.url(QString("/o/a%1.jpg").arg(i));
        QCOMPARE(attribute(file, "user.xdg.origin.url"), asked.toUtf8());
        // Without a Referer the attribute must be missing, which attribute() reports as a null
        // array.
        const QByteArray from = n.referer == Nastaveni::Referer::Slozka ? server.url("/o/").toUtf8() : QByteArray();
        QCOMPARE(attribute(file, "user.xdg.referrer.url"), from);
        const qint64 modified = QFileInfo(file).lastModified().toSecsSinceEpoch();
        // A second of slack, because file systems may stamp files from a coarser clock: with a
        // start at 100.001 s, a stamp of 99.998 s reads as 99 against 100.
        if (expectedTime >= 0)
            QCOMPARE(modified, expectedTime);
        else
            QVERIFY2(modified >= started - 1, qPrintable(QString::number(modified)));
    }
    // The credentials have to be left out of the attribute but still used: the first request must
    // carry exactly one Authorization header.
    if (!credentials.isEmpty())
        QCOMPARE(server.log().front().values("authorization").size(), size_t(1));
}

void TestHeadless::placeholdersAreNotSaved_data()
{
    QTest::addColumn<QString>("host");   // how the server answers, below
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("placeholders");
    QTest::addColumn<QList<int>>("saved");
    QTest::addColumn<QString>("status");   // of each number not saved
    QTest::addColumn<QString>("reason");   // of each number not saved; %1 the server's address
    QTest::addColumn<QString>("copies");   // the final box's count of copies refused
    QTest::newRow("numbers past 57 redirect to a removed picture")
        << "removed" << 50 << 62 << true << QList<int>{50, 51, 52, 53, 54, 55, 56, 57} << "Zástupný obrázek"
        << "Server místo obrázku poslal zástupný obrázek (%1/removed.png)" << QString();
    QTest::newRow("the same, the rules turned off")
        << "removed" << 50 << 62 << false << QList<int>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62}
        << QString() << QString() << QString();
    QTest::newRow("a host that names its files by hash") << "hashed" << 1 << 6 << true
                                                         << QList<int>{1, 2, 3, 4, 5, 6} << QString() << QString()
                                                         << QString();
    // Each image is taken for its own number, also one asked for before its turn.
    QTest::newRow("a host that redirects to a copy keeping the number")
        << "mirrored" << 1 << 12 << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << QString() << QString()
        << QString();
    // A copy is no failure: its row says which number it repeats.
    QTest::newRow("the same body for the first three, taken for their own numbers")
        << "same-first" << 1 << 12 << true << QList<int>{1, 4, 5, 6, 7, 8, 9, 10, 11, 12} << "Stejný jako č. 1"
        << QString()
        << "2 obrázky byly stejné jako dřívější (zástupný obrázek?) a neuložily se.";
    // One body from 8 to the job's last number: the host's placeholder, 8 included.
    QTest::newRow("the same body for 8 to 10") << "same" << 6 << 10 << true << QList<int>{6, 7} << "Zástupný obrázek"
                                               << "Zástupný obrázek: server posílá stejný obrázek pro všechna další čísla"
                                               << QString();
    QTest::newRow("the same body, the rules turned off")
        << "same" << 6 << 10 << false << QList<int>{6, 7, 8, 9, 10} << QString() << QString() << QString();
}

// Builds the server's answers for the row's kind of host, keeps in bodies what each number would
// deliver, then runs one job and checks each number's row and file against the table.
void TestHeadless::placeholdersAreNotSaved()
{
    QFETCH(QString, host);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, placeholders);
    QFETCH(QList<int>, saved);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    QFETCH(QString, copies);
    TestServer server;
    const QByteArray removed = make_picture("PNG", QSize(20, 20), Qt::gray);
    server.route("/removed.png", Reply::with(removed));
    const QByteArray same = make_jpeg(QSize(33, 33), Qt::black);
    std::map<int, QByteArray> bodies;
    for (int i = first; i <= last; ++i) {
        const QString path = QString("/s/%1.jpg").arg(i);
        // The width follows the number and the height is 10, so no two of these are alike, and
        // none equals the shared 33 by 33 picture.
        const QByteArray own = make_jpeg(QSize(10 + i, 10));
        if (host == "removed" && i > 57) {
            server.route(path, Reply::redirect("/removed.png"));
            bodies[i] = removed;
        } else if (host == "hashed") {
            // The target is named by the hash of its own bytes, so the final address has no trace
            // of the number asked for. That alone must not make it a placeholder.
            const QByteArray name = QCryptographicHash::hash(own, QCryptographicHash::Sha1).toHex();
            server.route(path, Reply::redirect("/f/" + name + ".jpg"));
            server.route("/f/" + name + ".jpg", Reply::with(own));
            bodies[i] = own;
        } else if (host == "mirrored") {
            server.route(path, Reply::redirect(QString("/mirror/%1.jpg").arg(i).toUtf8()));
            server.route(QString("/mirror/%1.jpg").arg(i), Reply::with(own));
            bodies[i] = own;
        } else {
            // Hosts with no branch above end up here too, such as "removed" up to 57, and get a
            // picture of their own for each number.
            bodies[i] = (host == "same" && i >= 8) || (host == "same-first" && i <= 3) ? same : own;
            server.route(path, Reply::with(bodies[i]));
        }
    }
    QTemporaryDir dir;
    RecordingView view;
    JobRunner runner(view, [](const QString&) {});
    view.watch(runner.job());
    Nastaveni n;
    n.retries = 0;
    // A refused image must not stop the job, or the numbers after it would never be tried.
    n.on_error = Nastaveni::PriChybe::Preskocit;
    n.placeholders = placeholders;
    runner.start({server.url(QString("/s/%1.jpg").arg(first)), server.url(QString("/s/%1.jpg").arg(last)), dir.path(),
                  QString::number(first), 2, "x"},
                 n);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);

    // Checked only after the job has ended, because a verdict can come late: in the row for 6 to
    // 10, nothing marks 8 as a placeholder until later numbers bring the same body.
    for (int i = first; i <= last; ++i) {
        // Rows count from 1 whatever the first number is: with a start at 50, number 58 is in row
        // 9.
        const qint64 row = i - first + 1;
        const QString file = dir.filePath(QString("x%1.jpg").arg(i, 2, 10, QChar('0')));
        if (saved.contains(i)) {
            QCOMPARE(view.bunka(row, 1), QString("Stažen"));
            QCOMPARE(read_file(file), bodies[i]);
        } else {
            QCOMPARE(view.bunka(row, 1), status);
            // replace() leaves a reason without %1 unchanged, including the empty one, where arg()
            // would log a warning about a missing argument.
            QCOMPARE(view.bunka(row, 9), QString(reason).replace("%1", server.url(QString())));
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        }
    }
    QCOMPARE(view.boxes.size(), 1);
    // "stejn" is the stem common to the Czech forms of "same", so no wording about copies can slip
    // through.
    if (copies.isEmpty())
        QVERIFY2(!view.boxes.first().contains("stejn"), qPrintable(view.boxes.first()));
    else
        QVERIFY2(view.boxes.first().endsWith("\n" + copies), qPrintable(view.boxes.first()));
    QCOMPARE(temp_files(dir.path()), QStringList());
}

void TestHeadless::searchPassesNoPlaceholder_data()
{
    QTest::addColumn<QString>("host");   // past 57: "removed", a redirect to a removed picture; "own", a
                                         // picture of its own for every number; "shared", one picture for all
    QTest::addColumn<bool>("placeholders");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("error");
    // The expected text when every number gets a picture, so that the search never meets a missing
    // one.
    const QString noEnd = "Série nemá konec: server posílá obrázek pro každé číslo.";
    QTest::newRow("numbers past 57 redirect to a removed picture") << "removed" << true << "57" << QString();
    QTest::newRow("the same, the rules turned off") << "removed" << false << QString() << noEnd;
    QTest::newRow("a picture for every number") << "own" << true << QString() << noEnd;
    QTest::newRow("one picture for every number past 57") << "shared" << true << "57" << QString();
    QTest::newRow("the same, the rules turned off, shared") << "shared" << false << QString() << noEnd;
}

// Numbers 1 to 57 have routes of their own and the "*" route answers for the rest, so no address
// is ever missing. The end can only be found by recognising what comes after 57.
void TestHeadless::searchPassesNoPlaceholder()
{
    QFETCH(QString, host);
    QFETCH(bool, placeholders);
    TestServer server;
    // Each picture with its own ETag, as servers send them.
    auto tagged = [](QByteArray body, const QByteArray& tag) {
        Reply r = Reply::with(std::move(body));
        r.headers = {{"ETag", "\"" + tag + "\""}};
        return r;
    };
    // These bodies are all alike and differ only by ETag, the number itself. A search that went by
    // size alone would take the series for one repeated picture.
    for (int i = 1; i <= 57; ++i)
        server.route(QString("/p/%1.jpg").arg(i), tagged(make_jpeg(QSize(8, 8)), QByteArray::number(i)));
    server.route("/removed.png", Reply::with(make_picture("PNG", QSize(4, 4))));
    if (host == "removed")
        server.route("*", Reply::redirect("/removed.png"));
    else if (host == "shared")
        server.route("*", tagged(make_jpeg(QSize(9, 9)), "placeholder"));
    else
        server.route("*", Reply::with(make_jpeg(QSize(9, 9))));
    Nastaveni n;
    n.placeholders = placeholders;
    const SearchEnd end = searchEnd(server.url("/p/1.jpg"), n, 20000);
    QTEST(end.found, "found");
    QTEST(end.error, "error");
}

// Makes the type known to Qt's meta-type system so that a table column can hold it. The macro has
// to stand at global scope and before the first use of the type in addColumn.
Q_DECLARE_METATYPE(std::vector<Reply>)

void TestHeadless::onlyWholePicturesAreSaved_data()
{
    QTest::addColumn<std::vector<Reply>>("replies");   // to the first number, in turn
    QTest::addColumn<QString>("reason");               // empty: the last reply is saved
    QTest::addColumn<int>("requests");
    const QByteArray whole = make_jpeg(QSize(64, 48), Qt::darkGreen);
    // The start of the file is intact, so it still looks like a JPEG by its first bytes; what is
    // lost is the end of the data with the closing marker. The whole picture must be longer than
    // 300 bytes for this.
    const Reply cut = Reply::with(whole.left(whole.size() - 300));
    auto typed = [](QByteArray body, QByteArray type) {
        Reply r = Reply::with(std::move(body));
        r.headers.push_back({"Content-Type", std::move(type)});
        return r;
    };
    QTest::newRow("a cut JPEG, whole the next time") << std::vector<Reply>{cut, Reply::with(whole)} << QString() << 2;
    // With one retry allowed, a cut picture is asked for twice. The text and the empty answer
    // below are expected to be final after a single request.
    QTest::newRow("a cut JPEG every time") << std::vector<Reply>{cut} << "Obrázek je neúplný nebo poškozený" << 2;
    QTest::newRow("a JSON sent as image/jpeg") << std::vector<Reply>{typed("{\"error\": \"not found\"}", "image/jpeg")}
                                               << "Server poslal text místo obrázku" << 1;
    QTest::newRow("an empty answer") << std::vector<Reply>{typed("", "image/jpeg")}
                                     << "Server poslal prázdnou odpověď" << 1;
    // Content that cannot be identified is saved as it came; only what is recognisably wrong is
    // refused.
    QTest::newRow("bytes of no known type") << std::vector<Reply>{typed("\x01\x02\x03", "application/octet-stream")}
                                            << QString() << 1;
}

void TestHeadless::onlyWholePicturesAreSaved()
{
    QFETCH(std::vector<Reply>, replies);
    QFETCH(QString, reason);
    QFETCH(int, requests);
    TestServer server;
    server.route("/w/1.jpg", replies);
    // Gives the job its last address. The checks below look only at the first number.
    server.route("/w/2.jpg", Reply::with(make_jpeg(QSize(8, 8))));
    QTemporaryDir dir;
    // Has the very name the first download will get: prefix x, number 1, one digit. It shows
    // whether a failed download leaves an existing file alone.
    write_file(dir.filePath("x1.jpg"), "older");
    RecordingView view;
    TransferSettings base;
    // The base for the waits between attempts, kept small so that the rows with a retry finish
    // well within the time limit.
    base.RetryBaseMs = 50;
    JobRunner runner(view, [](const QString&) {}, base);
    view.watch(runner.job());
    Nastaveni n;
    n.retries = 1;
    runner.start({server.url("/w/1.jpg"), server.url("/w/2.jpg"), dir.path(), "1", 1, "x"}, n);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 10000);
    QCOMPARE(server.requestCount("/w/1.jpg"), requests);
    if (reason.isEmpty()) {
        QCOMPARE(view.bunka(1, 1), QString("Stažen"));
        // The last reply is the one that counts: in the row with a retry, that is the whole
        // picture and not the cut one before it.
        QCOMPARE(read_file(dir.filePath("x1.jpg")), replies.back().body);
    } else {
        QCOMPARE(view.bunka(1, 1), QString("Nelze stáhnout"));
        QCOMPARE(view.bunka(1, 9), reason);
        // A refused answer must not touch the file already there, so new content may replace it
        // only after it has passed the checks.
        QCOMPARE(read_file(dir.filePath("x1.jpg")), QByteArray("older"));
    }
    QCOMPARE(temp_files(dir.path()), QStringList());
}

// Creates a plain QCoreApplication, which initTestCase relies on. The moc output is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
