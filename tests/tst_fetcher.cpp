// The fetcher against a real server on a loopback port.

#include "net/header_list.h"
#include "net/http_get.h"
#include "net/http_get_thread.h"
#include "net/http_date.h"
#include "net/retry_rules.h"
#include "net/split_url.h"
#include "net/temp_file.h"
#include "words/failure_text.h"

#include "fixtures.h"
#include "h2_server.h"
#include "libcurl_ready.h"
#include "test_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

// A reason that differs reads as its words and its kind.
char* toString(const FailureReason& r)
{
    // QCOMPARE finds this overload through its argument's type and prints it when two reasons
    // differ. The kind is added because reasons of different kinds could read the same.
    // QTest::toString() returns a new char array, which QCOMPARE itself deletes.
    return QTest::toString(QStringLiteral("%1 (kind %2)").arg(failure_text(r)).arg(int(r.kind)));
}

// The data tables below keep these types as QVariant: addColumn<Reply>() and QFETCH(Reply, ...) do
// not compile for a type without this declaration.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(FailureReason)
Q_DECLARE_METATYPE(std::vector<Reply>)

namespace {

// A body that is neither a picture nor a text: some other file, saved as it came.
QByteArray blob(const char* text)
{
    // The NUL is added as an array of its own because a literal that began with it would end there
    // when read as a C string. The result is one byte longer than the text: blob("x") is two
    // bytes.
    return QByteArray(1, '\0') + text;
}

// What the fetcher's handlers reported, in the order they ran. The tests read both the values and
// the sequence, so a second "done" or a late "error" shows up in order even where the other fields
// look right. A retry wait adds "retry" to order as well.
struct Events {
    std::vector<std::pair<qint64, qint64>> progress;
    std::vector<std::tuple<int, int, qint64>> retries;   // attempt, of, waitMs
    QStringList order;   // "progress", "done", "error"
    QString doneFile;
    // -1 until OnDoneFile has run, so a file that was never reported cannot pass for an empty one.
    qint64 doneSize = -1;
    bool ended() const { return order.contains("done") || order.contains("error"); }
};

// Connects the fetcher's handlers to e. The lambdas hold a reference, so e must keep its address
// as long as handlers can run: vectors of Events are given their full size before this is called.
// Assigning e = Events() between two fetches is fine, since the same object is refilled.
void listen(THTTPGet& g, Events& e)
{
    g.OnProgress = [&e](QObject*, qint64 total, qint64 readed) {
        e.progress.emplace_back(total, readed);
        e.order << "progress";
    };
    g.OnDoneFile = [&e](QObject*, const QString& file, qint64 size) {
        e.doneFile = file;
        e.doneSize = size;
        e.order << "done";
    };
    g.OnError = [&e](QObject*) { e.order << "error"; };
    g.OnRetryWait = [&e](QObject*, int attempt, int of, qint64 waitMs) {
        e.retries.emplace_back(attempt, of, waitMs);
        e.order << "retry";
    };
}

// Anchored at both ends, so order.filter(kEnd) drops "progress" and "retry" and keeps the endings.
// From progress, retry, progress, done it leaves just done; comparing that with a one-item list
// checks the outcome and that it was reported once.
const QRegularExpression kEnd("^(done|error)$");

// Whether another open file description can take the file's lock now.
bool lockable(const QString& path)
{
    // A flock() lock belongs to an open file description, not to the process. Opening the file
    // anew gives a second description, so a lock held by the fetcher in this same process still
    // conflicts with it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as not lockable too, so callers check separately that
    // the file is there.
    if (fd < 0)
        return false;
    // LOCK_NB makes the call fail at once when the lock is held; without it the test would wait
    // for the holder to let go.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    // The close above has also released the lock if it was taken, so the check leaves the file as
    // it found it.
    return free;
}

// Unnamed temporary files on or off for a test, on again after it.
struct UnnamedTempFiles {
    // A guard object, because a failing QCOMPARE returns from the middle of the test. The
    // destructor still runs then, and the next test starts with the setting on.
    explicit UnnamedTempFiles(bool on) { use_unnamed_temp_files(on); }
    ~UnnamedTempFiles() { use_unnamed_temp_files(true); }
};

// The tests rely on this seeing unnamed temporary files too:
// bodyTakesTheTargetsNameOnlyWhenWhole() expects one entry here while a plain listing of the
// folder shows none.
QStringList leftovers(const QString& dir)
{
    return temp_files(dir);
}

// libcurl out of memory for one header line of a test, and for that one only.
std::atomic<int> g_headerLinesLeft {0};
// Stands in for curl_slist_append() and, like it, returns null on failure and leaves the list as
// it was, still the caller's to free.
curl_slist* appendUntilOutOfMemory(curl_slist* list, const char* line)
{
    return --g_headerLinesLeft == -1 ? nullptr : curl_slist_append(list, line);
}
// Puts the failing function in place for its own lifetime. It has to live until the transfer has
// ended, because the header lines are added while the transfer is being set up, not necessarily
// before FetchToFile() returns.
struct OutOfMemoryAtHeaderLine {
    explicit OutOfMemoryAtHeaderLine(int line)
    {
        // The counter is set before the function is swapped in, so no call can meet the count left
        // by an earlier test.
        g_headerLinesLeft = line - 1;
        append_header_line = appendUntilOutOfMemory;
    }
    ~OutOfMemoryAtHeaderLine() { append_header_line = curl_slist_append; }
};

} // namespace

// Each slot with a _data twin runs once per row of that twin's table. Most tests follow one path:
// give a TestServer its replies, set up a THTTPGet, connect an Events, fetch, spin the event loop
// until an ending is reported, then compare the events, the folder and the server's own counts.
class TestFetcher : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before the other slots and, if it fails, runs none of them.
    void initTestCase() { QVERIFY(libcurl_ready()); }
    // Runs after every data row, also after one that failed halfway. A worker can outlive its
    // fetcher, so without this wait one left by a row could still be busy during the next.
    void cleanup() { QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5))); }

    void splitUrl_data();
    void splitUrl();
    void transfer_data();
    void transfer();
    void requestCarriesTheSettings_data();
    void requestCarriesTheSettings();
    void progressIsCoalescedAndEndsWithTheWholeSize();
    void failingProgressHandlerFailsTheTransfer();
    void headersThatCannotAllBeAddedFailTheTransfer_data();
    void headersThatCannotAllBeAddedFailTheTransfer();
    void fetchWhileBusyIsIgnored();
    void cancel_data();
    void cancel();
    void destroyedDuringTransferLeavesNothing();
    void seriesSurvivesAServerThatDropsIdleConnections_data();
    void seriesSurvivesAServerThatDropsIdleConnections();
    void https();
    void httpsRejectsAnUntrustedCertificate();
    void compressedRepliesAreNotAskedForAndBounded_data();
    void compressedRepliesAreNotAskedForAndBounded();
    void transfersHeldForAnUnreachableServerFailWithIt();
    void framingAndEncoding_data();
    void framingAndEncoding();
    void keptConnectionServesASeries_data();
    void keptConnectionServesASeries();
    void severalFetchersAtOnce_data();
    void severalFetchersAtOnce();
    void retryRules();
    void httpDates_data();
    void httpDates();
    void retries_data();
    void retries();
    void cancelDuringRetryWait();
    void refusedIsRetriedADiskErrorIsNot_data();
    void refusedIsRetriedADiskErrorIsNot();
    void reasonIsAValue_data();
    void reasonIsAValue();
    void extensionFromContentType_data();
    void extensionFromContentType();
    void temporaryFileIsLockedAndStaleOnesGo();
    void bodyTakesTheTargetsNameOnlyWhenWhole_data();
    void bodyTakesTheTargetsNameOnlyWhenWhole();
    void longNames_data();
    void longNames();
    void severalAtOnceOverHttpsHttp11();
    void http2_data();
    void http2();
    void webPageIsNotAPicture_data();
    void webPageIsNotAPicture();
    void probe_data();
    void probe();
    void probesShareAConnection_data();
    void probesShareAConnection();
    void probeFailures_data();
    void probeFailures();
};

// The request column is what RequestUrl() builds from the split parts; it is empty where the parts
// make no usable address.
void TestFetcher::splitUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("request");

    // The port is written out in the request even when it is the scheme's default.
    QTest::newRow("plain") << "http://host/dir/img01.jpg" << false << "host" << 80 << "/dir/img01.jpg"
                           << QByteArray("http://host:80/dir/img01.jpg");
    // The scheme is matched in any case and comes out in lower case, while host and path keep the
    // case they were given.
    QTest::newRow("upper-case scheme") << "HTTP://HOST/A.JPG" << false << "HOST" << 80 << "/A.JPG"
                                       << QByteArray("http://HOST:80/A.JPG");
    QTest::newRow("no scheme") << "host/dir/img01.jpg" << false << "host" << 80 << "/dir/img01.jpg"
                               << QByteArray("http://host:80/dir/img01.jpg");
    QTest::newRow("explicit port") << "http://127.0.0.1:8080/a.jpg" << false << "127.0.0.1" << 8080 << "/a.jpg"
                                   << QByteArray("http://127.0.0.1:8080/a.jpg");
    QTest::newRow("https") << "https://example.org/a.jpg" << true << "example.org" << 443 << "/a.jpg"
                           << QByteArray("https://example.org:443/a.jpg");
    QTest::newRow("https with port") << "HTTPS://h:8443/x/y.png" << true << "h" << 8443 << "/x/y.png"
                                     << QByteArray("https://h:8443/x/y.png");
    // The colons inside the brackets belong to the address; the one after the closing bracket
    // starts the port. The brackets stay part of the host.
    QTest::newRow("ipv6") << "http://[::1]:81/a.jpg" << false << "[::1]" << 81 << "/a.jpg"
                          << QByteArray("http://[::1]:81/a.jpg");
    // Without a slash there is no end of the host to find: the host stays empty, the rest is taken
    // as the path, and no request can be made of it.
    QTest::newRow("no slash") << "http://host" << false << "" << 80 << "host" << QByteArray();
    // "x1" is not a number, which gives port -1. The other parts are still split, and it is
    // RequestUrl() that turns the result down.
    QTest::newRow("bad port") << "http://h:x1/a.jpg" << false << "h" << -1 << "/a.jpg" << QByteArray();
    QTest::newRow("scheme only at the start") << "host/go/http://x/a.jpg" << false << "host" << 80
                                              << "/go/http://x/a.jpg"
                                              << QByteArray("http://host:80/go/http://x/a.jpg");
    // The path keeps its characters and the request escapes them as UTF-8 bytes: the space becomes
    // %20, and "ý", two bytes, becomes %C3%BD.
    QTest::newRow("space and accents") << "http://h/m ý.jpg" << false << "h" << 80 << "/m ý.jpg"
                                       << QByteArray("http://h:80/m%20%C3%BD.jpg");
}

void TestFetcher::splitUrl()
{
    QFETCH(QString, url);
    const SplitUrlResult r = SplitUrl(url);
    // QTEST compares the value with the column of that name in the current row.
    QTEST(r.secure, "secure");
    QTEST(r.host, "host");
    QTEST(r.port, "port");
    QTEST(r.path, "path");
    QTEST(RequestUrl(r), "request");
}

void TestFetcher::transfer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("binaryData");
    QTest::addColumn<bool>("succeeds");
    // The texts show what the settings in transfer() do to the message: a StallTimeoutMs of 300 is
    // read as "0,3 s", with a decimal comma.
    QTest::addColumn<QString>("reason");   // why it failed, as the user reads it

    const QByteArray body = make_jpeg(QSize(64, 48));
    auto reply = [](QByteArray b) {
        Reply r;
        r.body = std::move(b);
        return r;
    };
    Reply r;

    QTest::newRow("good body") << reply(body) << true << true << QString("");
    // r keeps its settings from row to row until it is assigned afresh. All rows down to the next
    // r = reply(...) therefore go without a length, and moving a row changes what it tests.
    r = reply(body);
    r.contentLength = false;
    // Without a length, a picture that reaches its own end is whole.
    QTest::newRow("no length, binary") << r << true << true << QString("");
    QTest::newRow("no length, text, body") << r << false << true << QString("");
    // Half a JPEG lacks its end marker. With no length announced either, nothing shows that the
    // file is whole, so it is refused.
    r.body = body.left(body.size() / 2);
    QTest::newRow("no length, picture cut") << r << true << false << QString("Server neuvedl velikost souboru, nelze ověřit, že přišel celý");
    // This body has no recognisable end of its own, so a missing length cannot be made up for as
    // it is with a picture.
    r.body = blob("some other file");
    QTest::newRow("no length, not a picture") << r << true << false << QString("Server neuvedl velikost souboru, nelze ověřit, že přišel celý");
    r = reply({});
    r.contentLength = false;
    // An empty answer is no picture, whatever its framing.
    QTest::newRow("no length, text, empty") << r << false << false << QString("Server poslal prázdnou odpověď");
    QTest::newRow("length 0") << reply({}) << true << false << QString("Server poslal prázdnou odpověď");
    r = reply(body);
    // Replaces the number in the length header. The leading digits must not be accepted as 12.
    r.lengthText = "12abc";
    QTest::newRow("length not a number") << r << true << false << QString("Server uvedl neplatnou velikost souboru");
    r = reply(body);
    // The header still promises the full length while half of the body is sent. cutAt stays in
    // force for the reset row after it.
    r.fault = Reply::Fault::CloseEarly;
    r.cutAt = body.size() / 2;
    QTest::newRow("body cut short") << r << true << false << QString("Spojení se přerušilo před koncem souboru");
    r.fault = Reply::Fault::Reset;
    QTest::newRow("connection reset") << r << true << false << QString("Server spojení přerušil");
    // The page itself arrives whole and with a correct length, so it is the status alone that
    // makes the fetch fail.
    r = reply("<html>missing</html>");
    r.status = 404;
    QTest::newRow("404 page with length") << r << true << false << QString("Server odpověděl 404 (nenalezeno)");
    r.status = 500;
    QTest::newRow("500 page with length") << r << true << false << QString("Server odpověděl 500 (vnitřní chyba serveru)");
    r = reply({});
    r.status = 302;
    // The path is the second route that transfer() sets up, with a different picture, so the saved
    // bytes tell which reply was taken.
    r.headers = {{"Location", "/final.jpg"}};
    QTest::newRow("redirect") << r << true << true << QString("");
    // The address points back to itself, so the redirects go on until the limit ends them.
    r.headers = {{"Location", "/a.jpg"}};
    QTest::newRow("redirect loop") << r << true << false << QString("Příliš mnoho přesměrování");
    r.headers = {{"Location", "ftp://127.0.0.1/a.jpg"}};
    QTest::newRow("redirect to ftp") << r << true << false << QString("Adresa nebo přesměrování vede na nepodporovaný protokol");
    r = reply(body);
    r.fault = Reply::Fault::StallBefore;
    QTest::newRow("stall before response") << r << true << false << QString("Server 0,3 s neodpověděl");
    r.fault = Reply::Fault::StallDuring;
    // Some bytes arrive before the silence, so the timeout has to work in the middle of a body as
    // well as before the response.
    r.cutAt = 100;
    QTest::newRow("stall during body") << r << true << false << QString("Server 0,3 s neodpověděl");
}

// Whatever the reply, the fetch must end exactly once, and the target must hold either the
// complete new body or the file that was there before.
void TestFetcher::transfer()
{
    QFETCH(Reply, reply);
    QFETCH(bool, binaryData);
    QFETCH(bool, succeeds);

    TestServer server;
    server.route("/a.jpg", reply);
    const QByteArray finalBody = make_jpeg(QSize(32, 32), Qt::green);
    server.route("/final.jpg", [&] {
        Reply r;
        r.body = finalBody;
        return r;
    }());

    QTemporaryDir dir;
    const QString target = dir.filePath("obr001.jpg");
    // A file already at the target shows both sides: a success replaces it, a failure leaves it
    // untouched.
    write_file(target, "old file");

    auto fetcher = std::make_unique<THTTPGet>();
    THTTPGet& g = *fetcher;
    g.BinaryData = binaryData;
    g.StallTimeoutMs = 300;
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    // QTRY runs the event loop while it polls. Results are delivered through that loop, so a plain
    // sleep here would never see them.
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.count("done") + e.order.count("error"), 1);
    QCOMPARE(e.order.last(), succeeds ? QString("done") : QString("error"));
    QCOMPARE(g.Succeeded(), succeeds);
    // The fetcher is free again by the time the ending is reported, so a handler or the test can
    // start the next fetch on it.
    QVERIFY(!g.Busy());
    QTEST(failure_text(g.LastError()), "reason");

    if (succeeds) {
        // The redirect loop also has status 302, but it does not succeed and so never gets here.
        const QByteArray expected = reply.status == 302 ? finalBody : reply.body;
        QCOMPARE(read_file(target), expected);
        QCOMPARE(e.doneFile, target);
        QCOMPARE(e.doneSize, qint64(expected.size()));
        // The last report gives the whole size as read. The total is the same size when a length
        // was announced and -1 when it was not.
        if (!expected.isEmpty())
            QCOMPARE(e.progress.back(),
                     std::make_pair(reply.contentLength ? qint64(expected.size()) : qint64(-1), qint64(expected.size())));
        else
            QVERIFY(e.progress.empty());
        // The finished file has the rights of an ordinary file: its owner can read it and it is
        // not executable.
        QVERIFY(QFileInfo(target).permissions() & QFile::ReadOwner);
        QVERIFY(!(QFileInfo(target).permissions() & QFile::ExeOwner));
    } else {
        QCOMPARE(read_file(target), QByteArray("old file"));
    }
    // Lets the server's handlers that are still holding a reply back go on, so that none is left
    // waiting when the server is destroyed.
    server.releaseStalls();
    // The folder is compared after the workers have ended, so a temporary file that is about to be
    // removed is not counted as left over.
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    QCOMPARE(leftovers(dir.path()), QStringList());
}

void TestFetcher::requestCarriesTheSettings_data()
{
    // Each row: a setting, the request line, and headers that must (or, with
    // an empty value, must not) be sent.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("requestLine");
    // Each entry is a name in lower case, "=", and the value. TestServer::lastHeaders() is looked
    // up by these names as they stand.
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("plain GET") << "" << "GET /a.jpg HTTP/1.1"
                               << QStringList{"user-agent=Pixlovec", "accept=*/*", "pragma=", "authorization="};
    // The body is "a=1&b=2", seven bytes, hence the content length.
    QTest::newRow("POST") << "post" << "POST /a.jpg HTTP/1.1"
                          << QStringList{"content-type=application/x-www-form-urlencoded", "content-length=7"};
    QTest::newRow("referer") << "referer" << "GET /a.jpg HTTP/1.1" << QStringList{"referer=http://x/gallery.html"};
    QTest::newRow("credentials") << "user" << "GET /a.jpg HTTP/1.1"
                                 << QStringList{"authorization=Basic dTpw"};   // u:p
    QTest::newRow("no cache") << "reload" << "GET /a.jpg HTTP/1.1" << QStringList{"pragma=no-cache"};
}

void TestFetcher::requestCarriesTheSettings()
{
    QFETCH(QString, setting);
    TestServer server;
    server.route("/a.jpg", Reply::with(blob("x")));
    QTemporaryDir dir;
    THTTPGet g;
    g.Agent = "Pixlovec";
    g.UseCache = setting != "reload";
    if (setting == "post")
        g.PostQuery = "a=1&b=2";
    if (setting == "referer")
        g.Referer = "http://x/gallery.html";
    if (setting == "user") {
        g.UserName = "u";
        g.Password = "p";
    }
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");
    // WaitThread: FetchToFile returns only after the completion has been delivered.
    g.WaitThread = true;
    Events e;
    listen(g, e);
    g.FetchToFile();
    // Checked without waiting, which holds because of WaitThread: the handlers have already run
    // when FetchToFile() returns.
    QVERIFY(e.ended());
    QVERIFY2(e.order.last() == QString("done"), qPrintable(failure_text(g.LastError())));
    QFETCH(QString, requestLine);
    // Compares the whole list, so a second request would fail the test just as a wrong request
    // line would.
    QCOMPARE(server.requests(), std::vector<std::string>{requestLine.toStdString()});
    const auto sent = server.lastHeaders();
    QFETCH(QStringList, headers);
    for (const QString& h : headers) {
        // The split is at the first "=". section('=', 1) gives all that follows it, so a value may
        // contain that sign itself.
        const std::string name = h.section('=', 0, 0).toStdString();
        const std::string value = h.section('=', 1).toStdString();
        if (value.empty())
            QVERIFY2(!sent.count(name), name.c_str());
        else
            QCOMPARE(sent.count(name) ? sent.at(name) : std::string("(missing)"), value);
    }
}

void TestFetcher::progressIsCoalescedAndEndsWithTheWholeSize()
{
    TestServer server;
    // 8 MiB, large enough that the reports must be merged to stay below the limit checked further
    // down.
    const Reply r = Reply::with(QByteArray(8 * 1024 * 1024, '\x01'));
    server.route("/big.bin", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    g.URL = server.url("/big.bin");
    g.FileName = dir.filePath("big.bin");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 20000);
    QCOMPARE(e.order.last(), QString("done"));
    // The limit below works out at 2046: 8388608 / 1025 is 8184, and a quarter of that is 2046. It
    // is deliberately loose, since the exact number of reports depends on timing.
    QVERIFY(!e.progress.empty());
    // One report per network read would be thousands here.
    QVERIFY2(e.progress.size() < 8 * 1024 * 1024 / 1025 / 4, qPrintable(QString::number(e.progress.size())));
    // Starting from 0 and asking for strictly more each time also rules out a first report of zero
    // bytes and two reports of the same size.
    qint64 last = 0;
    for (const auto& [total, readed] : e.progress) {
        QCOMPARE(total, qint64(r.body.size()));
        QVERIFY(readed > last);
        last = readed;
    }
    // Merging must not swallow the end: the final report reaches the full size even if it follows
    // closely on the one before.
    QCOMPARE(last, qint64(r.body.size()));
    QCOMPARE(QFileInfo(dir.filePath("big.bin")).size(), qint64(r.body.size()));
}

void TestFetcher::failingProgressHandlerFailsTheTransfer()
{
    TestServer server;
    const Reply r = Reply::with(QByteArray(100000, '\x01'));
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");
    Events e;
    listen(g, e);
    // Set after listen(), which would otherwise overwrite it. The exception must not travel
    // through Qt's event loop, which does not support that; the fetcher has to catch it and turn
    // it into a failure of the transfer.
    g.OnProgress = [](QObject*, qint64, qint64) { throw std::runtime_error("Division by zero"); };
    g.FetchToFile();
    QTRY_VERIFY(e.ended());
    QCOMPARE(e.order.last(), QString("error"));
    // The reason says that the handler failed; the text of the exception is not part of it.
    QCOMPARE(g.LastError(), FailureReason::of(Failure::ProgressHandler));
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
}

void TestFetcher::headersThatCannotAllBeAddedFailTheTransfer_data()
{
    // Accept, Accept-Encoding, the two of the user, Pragma, Cache-Control.
    QTest::addColumn<int>("line");
    QTest::newRow("the first") << 1;
    QTest::newRow("one of ours") << 2;
    QTest::newRow("one of the user's") << 4;
    QTest::newRow("the last") << 6;
}

void TestFetcher::headersThatCannotAllBeAddedFailTheTransfer()
{
    QFETCH(int, line);
    TestServer server;
    server.route("/a.jpg", Reply::with(blob("x")));
    QTemporaryDir dir;
    THTTPGet g;
    g.Headers = QStringList{"X-A: 1", "X-B: 2"};
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");
    Events e;
    listen(g, e);
    {
        // The braces keep the failing function in place until the ending has been reported and put
        // the real one back before the checks.
        const OutOfMemoryAtHeaderLine full(line);
        g.FetchToFile();
        QTRY_VERIFY(e.ended());
    }
    QCOMPARE(e.order.last(), QString("error"));
    QCOMPARE(g.LastError().kind, FailureReason::Kind::Curl);
    QCOMPARE(g.LastError().code, long(CURLE_OUT_OF_MEMORY));
    // The request is not sent with a part of its headers: the server must have seen nothing at
    // all.
    QVERIFY(server.requests().empty());
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
}

// Calls FetchToFile() three times and expects a single ending. A fetcher does one transfer at a
// time and stays busy after Cancel() until its worker has ended.
void TestFetcher::fetchWhileBusyIsIgnored()
{
    TestServer server;
    // Ten bytes of a thousand, then silence: the transfer stays open until it is cancelled.
    const Reply slow = Reply::with(QByteArray(1000, '\x02'), Reply::Fault::StallDuring, 10);
    server.route("/slow.jpg", slow);
    const Reply other = Reply::with(blob("b"));
    server.route("/other.jpg", other);
    QTemporaryDir dir;
    THTTPGet g;
    // Longer than the test takes, so the stall timeout does not end the transfer before Cancel()
    // does.
    g.StallTimeoutMs = 10000;
    g.URL = server.url("/slow.jpg");
    g.FileName = dir.filePath("slow.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    // Waits until the request has reached the server, so the calls below meet a transfer that is
    // really under way.
    QTRY_COMPARE(server.requestCount("/slow.jpg"), 1);
    // The settings change during the transfer. Neither the running one nor the ignored call may
    // pick them up, which the request count and the folder show at the end.
    g.URL = server.url("/other.jpg");
    g.FileName = dir.filePath("other.jpg");
    g.FetchToFile();
    g.Cancel();
    g.FetchToFile();   // still ignored: the cancelled worker has not ended yet
    QTRY_VERIFY(e.ended());
    QCOMPARE(e.order.count("error"), 1);
    QCOMPARE(e.order.count("done"), 0);
    QCOMPARE(server.requestCount("/other.jpg"), 0);
    QVERIFY(!QFile::exists(dir.filePath("other.jpg")));
}

void TestFetcher::cancel_data()
{
    // The fault is passed as its int value, a type the table can hold without a declaration of its
    // own.
    QTest::addColumn<int>("fault");
    QTest::newRow("during the body") << int(Reply::Fault::StallDuring);
    QTest::newRow("while the server sends nothing") << int(Reply::Fault::StallBefore);
}

void TestFetcher::cancel()
{
    QFETCH(int, fault);
    TestServer server;
    Reply r;
    r.body = QByteArray(100000, '\x01');
    r.fault = Reply::Fault(fault);
    r.cutAt = 50000;
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.jpg");
    write_file(target, "old");
    THTTPGet g;
    g.StallTimeoutMs = 60000;   // only the cancel can end it
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    // The cancel has to come at the right moment in each row. When the server sends nothing there
    // will never be a progress report, so the arrival of the request is the sign instead.
    if (r.fault == Reply::Fault::StallDuring)
        QTRY_VERIFY(!e.progress.empty());
    else
        QTRY_COMPARE(server.requestCount("/a.jpg"), 1);
    g.Cancel();
    // Two seconds against a stall timeout of sixty: Cancel() has to wake a transfer that is
    // waiting for data which does not come.
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 2000);
    QCOMPARE(e.order.last(), QString("error"));
    QCOMPARE(read_file(target), QByteArray("old"));
    QCOMPARE(leftovers(dir.path()), QStringList());

    // The same fetcher takes the next image at once; the cancelled transfer
    // says nothing more.
    QVERIFY(!g.Busy());
    server.route("/b.jpg", Reply::with(blob("next")));
    // Empties the record but keeps the object, so the handlers set by listen() go on writing here.
    e = Events();
    g.URL = server.url("/b.jpg");
    g.FileName = dir.filePath("b.jpg");
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 5000);
    // A late "error" from the cancelled transfer would appear in this list beside the "done" of
    // the new one.
    QCOMPARE(e.order.filter(kEnd), QStringList{"done"});
    QCOMPARE(read_file(dir.filePath("b.jpg")), blob("next"));
    // The server now sends the rest of the cancelled body. Together with the wait and the event
    // processing that follow, this gives a late report every chance to appear before the list is
    // compared again.
    server.releaseStalls();
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCoreApplication::processEvents();
    QCOMPARE(e.order.filter(kEnd), QStringList{"done"});
    QCOMPARE(read_file(target), QByteArray("old"));
}

void TestFetcher::destroyedDuringTransferLeavesNothing()
{
    TestServer server;
    const Reply r = Reply::with(QByteArray(100000, '\x01'), Reply::Fault::StallDuring, 50000);
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    // Declared outside the block so that it outlives the fetcher: the handlers write to it, and it
    // is read after g is gone.
    Events e;
    {
        THTTPGet g;
        g.URL = server.url("/a.jpg");
        g.FileName = dir.filePath("a.jpg");
        listen(g, e);
        g.FetchToFile();
        QTRY_VERIFY(!e.progress.empty());
        // The temporary file exists at this point, which gives the empty list after the
        // destruction its meaning.
        QCOMPARE(leftovers(dir.path()).size(), 1);
    }
    // The worker may still be ending when the destructor has returned. Once it has,
    // processEvents() would deliver a queued ending, and there must be none for a destroyed
    // fetcher.
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCoreApplication::processEvents();
    QVERIFY(!e.ended());
    QCOMPARE(leftovers(dir.path()), QStringList());
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
    server.releaseStalls();
}

void TestFetcher::seriesSurvivesAServerThatDropsIdleConnections_data()
{
    // The three rows differ in what the client notices: a close it can see before it sends, a
    // reset in answer to the request, or a 408 reply in its place.
    QTest::addColumn<bool>("closeBeforeUse");
    QTest::addColumn<bool>("with408");
    QTest::newRow("closed while idle") << true << false;
    QTest::newRow("reset when used") << false << false;
    QTest::newRow("408 when used") << false << true;
}

void TestFetcher::seriesSurvivesAServerThatDropsIdleConnections()
{
    // The connection is kept for the next image; a server may drop it
    // meanwhile. The next image must arrive all the same, on a new connection.
    QFETCH(bool, closeBeforeUse);
    QFETCH(bool, with408);
    TestServer server;
    // The two pictures differ in size and colour, so the first one cannot pass for the second.
    const Reply one = Reply::with(make_jpeg(QSize(30, 30), Qt::red));
    const Reply two = Reply::with(make_jpeg(QSize(31, 30), Qt::blue));
    server.route("/1.jpg", one);
    server.route("/2.jpg", two);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    Events e;
    listen(g, e);
    g.URL = server.url("/1.jpg");
    g.FileName = dir.filePath("1.jpg");
    g.FetchToFile();
    QTRY_VERIFY(e.ended());
    QCOMPARE(e.order.last(), QString("done"));

    if (closeBeforeUse) {
        // The short wait gives the close time to reach the client, which should then find the kept
        // connection dead before using it.
        server.closeIdle();
        QTest::qWait(50);
    } else {
        // The wait after it is twice the 40 given to the server, so the kept connection counts as
        // stale by the time the second request is sent.
        server.resetStaleConnections(40, with408);
        QTest::qWait(80);
    }
    e = Events();
    g.URL = server.url("/2.jpg");
    g.FileName = dir.filePath("2.jpg");
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 5000);
    QCOMPARE(e.order.last(), QString("done"));
    QCOMPARE(read_file(dir.filePath("2.jpg")), two.body);
    if (!closeBeforeUse)
        QCOMPARE(server.staleResets(), 1);   // the kept connection was used, then replaced
    // The request lost with the old connection is not counted here, so the picture was served a
    // single time.
    QCOMPARE(server.requestCount("/2.jpg"), 1);   // answered once
    QCOMPARE(server.connectionCount(), 2);
    // Replacing a dropped connection is not a retry: it is not announced and works although
    // Retries is left at its default.
    QVERIFY(e.retries.empty());
}

void TestFetcher::https()
{
    TestServer server(true);
    const Reply r = Reply::with(make_jpeg(QSize(20, 20)));
    server.route("/s.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    // The server's own test certificate is made the trusted one; without it the transfer fails as
    // in the next test.
    g.CAFile = TestServer::certificateFile();
    // The certificate names localhost: the host name is verified too.
    g.URL = QStringLiteral("https://localhost:%1/s.jpg").arg(server.port());
    g.FileName = dir.filePath("s.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("done"));
    QCOMPARE(read_file(dir.filePath("s.jpg")), r.body);
}

// No CAFile is set here, so the server's certificate has nothing to be checked against that would
// accept it.
void TestFetcher::httpsRejectsAnUntrustedCertificate()
{
    TestServer server(true);
    const Reply r = Reply::with(blob("secret"));
    server.route("/s.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.Retries = 2;   // a refused certificate is not worth another attempt
    g.RetryBaseMs = 5;
    g.URL = server.url("/s.jpg");
    g.FileName = dir.filePath("s.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    // The full list is compared, so neither a retry wait nor a progress report came before the
    // failure.
    QCOMPARE(e.order, QStringList{"error"});
    QCOMPARE(failure_text(g.LastError()), QString("Certifikát serveru není důvěryhodný"));
    QCOMPARE(server.connectionCount(), 1);
    QVERIFY(!QFile::exists(dir.filePath("s.jpg")));
}

void TestFetcher::compressedRepliesAreNotAskedForAndBounded_data()
{
    // The plain column is what would end up in the file; what travels is that content after the
    // given number of gzip layers.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("layers");   // gzip applied this many times
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("a picture sent compressed unasked") << make_jpeg(QSize(120, 90)) << 1 << true;
    // Zeros shrink about a thousandfold: 120 MiB arrive as some 120 KiB.
    QTest::newRow("a bomb") << QByteArray(120 * 1024 * 1024, '\0') << 1 << false;
    // A repeated run of zeros leaves a compressed file that is itself very repetitive, so a second
    // layer shrinks it again. The limit has to hold through both layers.
    QTest::newRow("a double bomb") << QByteArray(120 * 1024 * 1024, '\0') << 2 << false;
}

void TestFetcher::compressedRepliesAreNotAskedForAndBounded()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, layers);
    QFETCH(bool, succeeds);
    // Each pass compresses the last result and adds a name to the header, so two layers are
    // announced as "gzip, gzip".
    QByteArray wire = plain;
    QByteArray encoding;
    for (int i = 0; i < layers; ++i) {
        wire = make_gzip(wire);
        encoding += encoding.isEmpty() ? "gzip" : ", gzip";
    }
    plain = succeeds ? plain : QByteArray();   // not kept around for the rest of the test
    TestServer server;
    Reply r = Reply::with(wire);
    r.headers = {{"Content-Encoding", encoding}};
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.jpg");
    write_file(target, "old file");
    THTTPGet g;
    g.BinaryData = true;
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 20000);
    // The request did not offer any compression. A server may compress all the same, and the reply
    // is then decoded.
    QVERIFY(!server.lastHeaders().count("accept-encoding"));
    QCOMPARE(e.order.filter(kEnd), QStringList{succeeds ? "done" : "error"});
    QCOMPARE(leftovers(dir.path()), QStringList());
    if (succeeds) {
        QCOMPARE(read_file(target), plain);
        QCOMPARE(e.doneSize, qint64(plain.size()));   // the file's size, not the wire's
    } else {
        // The data itself is valid gzip; the transfer fails because of how far it expands, and
        // that has a reason of its own.
        QCOMPARE(g.LastError(), FailureReason::of(Failure::InflatesTooFar));
        QCOMPARE(read_file(target), QByteArray("old file"));
    }
}

void TestFetcher::transfersHeldForAnUnreachableServerFailWithIt()
{
    // A server that takes connections and never says a word: the TLS
    // handshake of the first transfer cannot complete. The other two wait to
    // learn whether its connection multiplexes; they must not each wait for a
    // handshake of their own in turn.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel pick a free one; getsockname() reads it back below for the
    // addresses.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    QCOMPARE(::listen(listener, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    std::atomic<int> accepted {0};
    std::atomic<bool> stop {false};
    // Filled by the thread below and read here after join(), so it needs no lock.
    std::vector<int> open;
    std::thread silent([&] {
        while (!stop) {
            // The poll gives up after 20 ms so that the loop sees stop soon. A bare accept4()
            // would block for good once no more connections come, and join() with it.
            pollfd p {listener, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // The connection is kept open on purpose. Closing it would end the handshake
                    // at once, and the transfers would fail for another reason than the timeout.
                    open.push_back(fd);
                    ++accepted;
                }
            }
        }
    });

    QTemporaryDir dir;
    std::vector<std::unique_ptr<THTTPGet>> gets;
    // Sized before the handlers are connected: they keep references to these elements, which a
    // growing vector would move.
    std::vector<Events> events(3);
    for (int i = 0; i < 3; ++i) {
        gets.push_back(std::make_unique<THTTPGet>());
        THTTPGet& g = *gets.back();
        // The whole wait for a connection, handshake included. The message reads it as "0,5 s".
        g.ConnectTimeoutMs = 500;
        g.URL = QString("https://localhost:%1/%2.jpg").arg(port).arg(i);
        g.FileName = dir.filePath(QString("%1.jpg").arg(i));
        listen(g, events[size_t(i)]);
        g.FetchToFile();
    }
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(events[size_t(i)].ended(), 10000);
        // All three end with the same failure, and no progress or retry comes before it.
        QCOMPARE(events[size_t(i)].order, QStringList{"error"});
        QCOMPARE(failure_text(gets[size_t(i)]->LastError()), QString("Spojení se serverem se nepodařilo navázat do 0,5 s"));
    }
    stop = true;
    silent.join();
    for (int fd : open)
        ::close(fd);
    ::close(listener);
    // The two held transfers failed together with the first and never opened a connection
    // themselves.
    QCOMPARE(accepted.load(), 1);
}

void TestFetcher::framingAndEncoding_data()
{
    // Each row: the reply, whether it is taken, the bytes saved, and the last
    // progress report (total -1: unknown).
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("saved");
    // In the rows that fail, the last two columns are not looked at: framingAndEncoding() returns
    // before it fetches them.
    QTest::addColumn<qint64>("lastTotal");
    QTest::addColumn<qint64>("lastReaded");

    const QByteArray body = make_jpeg(QSize(120, 90));
    const QByteArray gz = make_gzip(body);
    Reply r = Reply::with(body);
    // A chunked reply announces no size, so the total stays -1 to the end although the count of
    // bytes read reaches the full size.
    r.chunked = true;
    QTest::newRow("chunked") << r << true << body << qint64(-1) << qint64(body.size());
    r.fault = Reply::Fault::CloseEarly;
    // The chunks break off at half the body, and the closing chunk that marks the end never comes.
    // The next row keeps this cut and changes the fault.
    r.cutAt = body.size() / 2;
    QTest::newRow("chunked, closed before the last chunk") << r << false << QByteArray() << qint64(0) << qint64(0);
    r.fault = Reply::Fault::BadChunk;
    QTest::newRow("chunked, bad framing") << r << false << QByteArray() << qint64(0) << qint64(0);
    // The framing is complete and correct here; the reply fails because an empty body is no
    // picture.
    r = Reply::with({});
    r.chunked = true;
    QTest::newRow("chunked, empty") << r << false << QByteArray() << qint64(0) << qint64(0);

    // Progress counts the bytes as they travel, so both numbers are the compressed size, while the
    // saved file and its reported size are the decoded ones.
    r = Reply::with(gz);
    r.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip") << r << true << body << qint64(gz.size()) << qint64(gz.size());
    r.chunked = true;
    QTest::newRow("gzip, chunked") << r << true << body << qint64(-1) << qint64(gz.size());
    QByteArray corrupt = gz;
    // A gzip header without optional fields is ten bytes long, so index 10 is the first byte of
    // the deflate data. The low three bits of 0xff mean a last block of type 3, which the format
    // reserves.
    corrupt[10] = char(0xff);   // a deflate block of a type that does not exist
    r = Reply::with(corrupt);
    r.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("gzip, corrupt") << r << false << QByteArray() << qint64(0) << qint64(0);
    r = Reply::with(body);
    r.contentLength = false;
    QTest::newRow("neither length nor chunks, whole picture") << r << true << body << qint64(-1) << qint64(body.size());
    // Cutting the last ten bytes takes the JPEG's end marker with it, and nothing else would show
    // that the body is incomplete.
    r = Reply::with(body.chopped(10));
    r.contentLength = false;
    QTest::newRow("neither length nor chunks, picture cut") << r << false << QByteArray() << qint64(0) << qint64(0);
}

void TestFetcher::framingAndEncoding()
{
    QFETCH(Reply, reply);
    QFETCH(bool, succeeds);
    QFETCH(QByteArray, saved);
    TestServer server;
    server.route("/a.jpg", reply);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.jpg");
    write_file(target, "old file");
    THTTPGet g;
    g.BinaryData = true;
    g.StallTimeoutMs = 2000;
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.filter(kEnd), QStringList{succeeds ? "done" : "error"});
    QCOMPARE(leftovers(dir.path()), QStringList());
    // For a failed reply the old file and the empty list of leftovers are all there is to check.
    if (!succeeds) {
        QCOMPARE(read_file(target), QByteArray("old file"));
        return;
    }
    QCOMPARE(read_file(target), saved);
    QCOMPARE(e.doneSize, qint64(saved.size()));
    QFETCH(qint64, lastTotal);
    QFETCH(qint64, lastReaded);
    if (lastReaded == 0) {
        QVERIFY(e.progress.empty());
    } else {
        // Besides the last report, every earlier one must have carried the same total: it may not
        // change from unknown to known on the way.
        QCOMPARE(e.progress.back(), std::make_pair(lastTotal, lastReaded));
        for (const auto& [total, readed] : e.progress)
            QCOMPARE(total, lastTotal);
    }
}

void TestFetcher::keptConnectionServesASeries_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

void TestFetcher::keptConnectionServesASeries()
{
    // Five images and a missing one in between: one connection for all.
    QFETCH(bool, tls);
    TestServer server(tls);
    std::vector<QByteArray> bodies;
    for (int i = 1; i <= 5; ++i) {
        // Size and hue differ from picture to picture, so bytes saved under the wrong name would
        // be noticed.
        bodies.push_back(make_jpeg(QSize(20 + i, 20), QColor::fromHsv(i * 50, 255, 200)));
        server.route(QString("/%1.jpg").arg(i), Reply::with(bodies.back()));
    }
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    g.CAFile = TestServer::certificateFile();
    Events e;
    listen(g, e);
    QStringList outcomes;
    QList<int> opened;
    // There is no route for 9, so the server answers it with an error. The connection must survive
    // that and serve the three pictures after it.
    for (int i : {1, 2, 9, 3, 4, 5}) {
        e = Events();
        const QString path = QString("/%1.jpg").arg(i);
        // Over TLS the address uses the name in the certificate, since the host name is verified.
        g.URL = tls ? QString("https://localhost:%1%2").arg(server.port()).arg(path) : server.url(path);
        g.FileName = dir.filePath(QString("x%1.jpg").arg(i));
        g.FetchToFile();
        QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
        outcomes << e.order.last();
        opened << g.ConnectionsOpened();
    }
    QCOMPARE(outcomes, QStringList({"done", "done", "error", "done", "done", "done"}));
    // ConnectionsOpened() speaks of the last fetch alone: the first one opened a connection, each
    // later one found it ready.
    QCOMPARE(opened, QList<int>({1, 0, 0, 0, 0, 0}));
    QCOMPARE(server.connectionCount(), 1);
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(read_file(dir.filePath(QString("x%1.jpg").arg(i))), bodies[size_t(i - 1)]);
}

void TestFetcher::severalFetchersAtOnce_data()
{
    QTest::addColumn<bool>("tls");
    // Picture numbers count from 1, which leaves 0 free to mean that all succeed.
    QTest::addColumn<int>("failing");   // which of the three fails, 0: none
    QTest::addColumn<Reply>("failure");
    QTest::newRow("all arrive") << false << 0 << Reply();
    QTest::newRow("all arrive, https") << true << 0 << Reply();
    Reply missing = Reply::with("gone");
    missing.status = 404;
    QTest::newRow("one is missing") << false << 2 << missing;
    QTest::newRow("one is reset") << false << 1 << Reply::with(QByteArray(5000, '\x03'), Reply::Fault::Reset, 100);
    QTest::newRow("one is reset, https") << true << 1 << Reply::with(QByteArray(5000, '\x03'), Reply::Fault::Reset, 100);
}

void TestFetcher::severalFetchersAtOnce()
{
    QFETCH(bool, tls);
    QFETCH(int, failing);
    QFETCH(Reply, failure);
    TestServer server(tls);
    std::vector<QByteArray> bodies;
    for (int i = 1; i <= 3; ++i) {
        // Each body is made of its own byte value (2, 3 or 4), so data mixed up between parallel
        // transfers would show in the comparison.
        bodies.push_back(QByteArray(300000, char(1 + i)));
        // Each sends half and waits: the three are under way together.
        const Reply r = Reply::with(bodies.back(), Reply::Fault::PauseDuring, 150000);
        server.route(QString("/%1.jpg").arg(i), i == failing ? failure : r);
    }
    QTemporaryDir dir;
    std::vector<std::unique_ptr<THTTPGet>> gets;
    std::vector<Events> events(3);
    for (int i = 1; i <= 3; ++i) {
        gets.push_back(std::make_unique<THTTPGet>());
        THTTPGet& g = *gets.back();
        g.BinaryData = true;
        g.CAFile = TestServer::certificateFile();
        g.URL = QString("%1://localhost:%2/%3.jpg").arg(tls ? "https" : "http").arg(server.port()).arg(i);
        g.FileName = dir.filePath(QString("x%1.jpg").arg(i));
        listen(g, events[size_t(i - 1)]);
        g.FetchToFile();
    }
    // All three requests have to arrive before any reply is completed, which proves that the
    // transfers overlap. A queue of one after another would time out here.
    QTRY_COMPARE_WITH_TIMEOUT(int(server.requests().size()), 3, 10000);
    // From here on the paused replies send their second half.
    server.releaseStalls();
    for (int i = 1; i <= 3; ++i) {
        const Events& e = events[size_t(i - 1)];
        QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
        // The failure of one transfer stays its own: the others finish with whole bodies.
        QCOMPARE(e.order.filter(kEnd), QStringList{i == failing ? "error" : "done"});
        if (i != failing)
            QCOMPARE(read_file(dir.filePath(QString("x%1.jpg").arg(i))), bodies[size_t(i - 1)]);
    }
    // Three under way at once over HTTP/1.1 need three connections; a quick
    // failure may hand its connection on to another.
    if (failing == 0)
        QCOMPARE(server.connectionCount(), 3);
    // One request each, the failing one included, as no retries are asked for.
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(server.requestCount(QString("/%1.jpg").arg(i)), 1);
    QCOMPARE(leftovers(dir.path()), QStringList());
}

void TestFetcher::httpDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds");
    // The usual form, read by the quick path; the others as the general
    // parser reads them; what the quick path must not take.
    QTest::newRow("IMF-fixdate") << "Sun, 06 Nov 1994 08:49:37 GMT" << qint64(784111777);
    // The last second of 29 February 2024; one second more is 1 March.
    QTest::newRow("leap day") << "Thu, 29 Feb 2024 23:59:59 GMT" << qint64(1709251199);
    // One second before the epoch would be -1, which is also the sign of an unreadable date. A
    // readable date must not return that, so 0 is given.
    QTest::newRow("before 1970") << "Wed, 31 Dec 1969 23:59:59 GMT" << qint64(0);
    QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << qint64(784111777);
    QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << qint64(784111777);
    // 09:49:37 in a zone one hour ahead is 08:49:37 GMT, the same moment as in the rows above.
    QTest::newRow("another zone") << "Sun, 06 Nov 1994 09:49:37 +0100" << qint64(784111777);
    // 2023 was no leap year, so the 29th runs over into the next month: the result is 1 March
    // 2023, 10:00:00 GMT.
    QTest::newRow("no such day") << "Fri, 29 Feb 2023 10:00:00 GMT" << qint64(1677664800);
    QTest::newRow("garbage") << "yesterday-ish" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestFetcher::httpDates()
{
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const std::string t = text.toStdString();
    // Checked twice: against the number in the table and against curl_getdate(). The second check
    // keeps the quick path equal to the general parser, so a change to either is noticed.
    QCOMPARE(qint64(http_date(t)), seconds);
    QCOMPARE(qint64(http_date(t)), qint64(curl_getdate(t.c_str(), nullptr)));
}

void TestFetcher::retryRules()
{
    // The arguments are the attempt, the base wait, its cap, the server's Retry-After if any, and
    // the cap on that. The wait doubles with each attempt: 1000 for the first, 1000 * 4 = 4000 for
    // the third, and 32000 for the sixth, which is cut to 30000.
    QCOMPARE(retry_wait_ms(1, 1000, 30000, {}, 60000), 1000);
    QCOMPARE(retry_wait_ms(3, 1000, 30000, {}, 60000), 4000);
    QCOMPARE(retry_wait_ms(6, 1000, 30000, {}, 60000), 30000);
    // Doubling 199 times would overflow any integer type; the result must still be the cap.
    QCOMPARE(retry_wait_ms(200, 1000, 30000, {}, 60000), 30000);
    // A wait named by the server has its own limit: 120000 is cut to 60000, not to the 30000 that
    // bounds the doubling.
    QCOMPARE(retry_wait_ms(1, 1000, 30000, 120000, 60000), 60000);
    // The server's word counts even when it is shorter: the fourth attempt would wait 8000 by
    // doubling, but 2000 was asked for.
    QCOMPARE(retry_wait_ms(4, 1000, 30000, 2000, 60000), 2000);

    // A fixed moment passed in as the current time, so the results do not depend on the clock.
    const std::time_t now = 1700000000;
    char date[64];
    const std::time_t later = now + 90;
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&later));
    // Retry-After may hold a date or a number of seconds. The date lies 90 seconds ahead, and the
    // result is in milliseconds.
    QCOMPARE(parse_retry_after(date, now), std::optional<int64_t>(90000));
    // Now the date is 910 seconds in the past. That means no wait, not a negative one.
    QCOMPARE(parse_retry_after(date, now + 1000), std::optional<int64_t>(0));
    QCOMPARE(parse_retry_after(" 7 ", now), std::optional<int64_t>(7000));
    // Unreadable or empty text gives no value at all. That differs from 0, which would mean trying
    // again at once.
    QCOMPARE(parse_retry_after("soon", now), std::optional<int64_t>());
    QCOMPARE(parse_retry_after("", now), std::optional<int64_t>());

    for (long status : {408, 429, 500, 502, 503, 504})
        QVERIFY(is_transient_status(status));
    // Being a 5xx status is not enough: 501 and 505 would be answered the same way the next time.
    for (long status : {400, 401, 403, 404, 410, 501, 505})
        QVERIFY(!is_transient_status(status));
}

void TestFetcher::retries_data()
{
    // Each row: the replies in turn, Retries, and what follows: the outcome,
    // the requests made and the waits announced.
    QTest::addColumn<std::vector<Reply>>("replies");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");
    // A Retry-After of 1 is 1000 ms and is cut to the 50 allowed; a past date gives 0. Without the
    // header the waits double from the base: 5, then 10.
    QTest::addColumn<QList<qint64>>("waits");

    const Reply good = Reply::with(QByteArray(5000, '\x04'));
    auto status = [](int code, std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
        Reply r = Reply::with("<html>busy</html>");
        r.status = code;
        r.headers = std::move(headers);
        return r;
    };
    // A complete reply whose length header cannot be read. It is the server's settled answer, not
    // a passing fault, so it is not worth another attempt.
    Reply badLength = good;
    badLength.lengthText = "12abc";

    // RetryBaseMs 5, RetryAfterMaxMs 50.
    QTest::newRow("503 with Retry-After, then 200")
        << std::vector<Reply>{status(503, {{"Retry-After", "1"}}), good} << 2 << "done" << 2 << QList<qint64>{50};
    QTest::newRow("429 with a past date, then 200")
        << std::vector<Reply>{status(429, {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}}), good} << 2 << "done"
        << 2 << QList<qint64>{0};
    QTest::newRow("reset, then 200")
        << std::vector<Reply>{Reply::with(good.body, Reply::Fault::Reset, 100), good} << 2 << "done" << 2
        << QList<qint64>{5};
    QTest::newRow("closed early, then 200")
        << std::vector<Reply>{Reply::with(good.body, Reply::Fault::CloseEarly, 100), good} << 1 << "done" << 2
        << QList<qint64>{5};
    QTest::newRow("stalled, then 200")
        << std::vector<Reply>{Reply::with(good.body, Reply::Fault::StallDuring, 100), good} << 1 << "done" << 2
        << QList<qint64>{5};
    // A good reply stands second in the list on purpose: a wrong second request would succeed and
    // change the outcome.
    QTest::newRow("404 is never retried") << std::vector<Reply>{status(404), good} << 3 << "error" << 1
                                          << QList<qint64>{};
    QTest::newRow("a bad length is never retried") << std::vector<Reply>{badLength, good} << 3 << "error" << 1
                                                   << QList<qint64>{};
    // One reply for three requests: the last reply of a list is given again. Two retries make
    // three requests, with a wait before each of the last two.
    QTest::newRow("500 until the retries run out") << std::vector<Reply>{status(500)} << 2 << "error" << 3
                                                   << QList<qint64>{5, 10};
    QTest::newRow("no retries asked") << std::vector<Reply>{status(503), good} << 0 << "error" << 1
                                      << QList<qint64>{};
}

void TestFetcher::retries()
{
    QFETCH(std::vector<Reply>, replies);
    QFETCH(int, retries);
    QFETCH(QString, outcome);
    QFETCH(QList<qint64>, waits);
    TestServer server;
    server.route("/a.jpg", replies);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.jpg");
    write_file(target, "old file");
    THTTPGet g;
    g.BinaryData = true;
    g.StallTimeoutMs = 200;
    g.Retries = retries;
    g.RetryBaseMs = 5;
    g.RetryAfterMaxMs = 50;
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    // Waiting for the workers and then emptying the event queue makes sure that no second ending
    // is still on its way when the list is compared.
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCoreApplication::processEvents();
    QCOMPARE(e.order.filter(kEnd), QStringList{outcome});   // only the last failure is reported
    QCOMPARE(e.order.last(), outcome);
    QFETCH(int, requests);
    QCOMPARE(server.requestCount("/a.jpg"), requests);
    QList<qint64> announced;
    for (size_t i = 0; i < e.retries.size(); ++i) {
        // Attempts are numbered from 1, and each report repeats the total that Retries allows.
        QCOMPARE(std::get<0>(e.retries[i]), int(i + 1));
        QCOMPARE(std::get<1>(e.retries[i]), retries);
        announced << std::get<2>(e.retries[i]);
    }
    QCOMPARE(announced, waits);
    QCOMPARE(leftovers(dir.path()), QStringList());
    QCOMPARE(read_file(target), outcome == "done" ? replies.back().body : QByteArray("old file"));
    // Each attempt counts from zero again. In the rows where 100 bytes came before the fault, they
    // are not added to the 5000 of the good reply.
    if (outcome == "done")
        QCOMPARE(e.progress.back(), std::make_pair(qint64(5000), qint64(5000)));
    server.releaseStalls();
}

void TestFetcher::cancelDuringRetryWait()
{
    TestServer server;
    Reply busy = Reply::with("busy");
    busy.status = 503;
    server.route("/a.jpg", busy);
    QTemporaryDir dir;
    THTTPGet g;
    g.Retries = 3;
    // The cap is set to a minute along with the base, so it cannot shorten the wait that the test
    // is about to cancel.
    g.RetryBaseMs = 60000;
    g.RetryMaxMs = 60000;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    // The announcement shows that the fetcher is now waiting between two attempts, so Cancel()
    // hits the wait and not a transfer.
    QTRY_COMPARE_WITH_TIMEOUT(int(e.retries.size()), 1, 5000);
    QCOMPARE(std::get<2>(e.retries[0]), qint64(60000));
    g.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 2000);   // not a minute
    QCOMPARE(e.order, QStringList({"retry", "error"}));
    // The reason is the cancel itself, not the 503 that had led to the wait.
    QCOMPARE(g.LastError(), FailureReason::cancelled());
    QVERIFY(!g.Busy());
    QCOMPARE(server.requestCount("/a.jpg"), 1);
    QCOMPARE(leftovers(dir.path()), QStringList());
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
}

void TestFetcher::refusedIsRetriedADiskErrorIsNot_data()
{
    QTest::addColumn<bool>("refused");   // else the target's folder is missing
    // The number of waits announced. Both retries are used up on a refused connection; a folder
    // that does not exist stays that way, so it gets none.
    QTest::addColumn<int>("retryEvents");
    QTest::addColumn<QString>("reason");
    QTest::newRow("connection refused") << true << 2 << "Spojení odmítnuto";
    // "%1": the temporary folder; the reason names the file it could not write.
    QTest::newRow("missing folder") << false << 0
                                    << "Soubor %1/missing/a.jpg nelze zapsat: složka, do které patří, neexistuje.";
}

void TestFetcher::refusedIsRetriedADiskErrorIsNot()
{
    QFETCH(bool, refused);
    QFETCH(int, retryEvents);
    auto server = std::make_unique<TestServer>();
    server->route("/a.jpg", Reply::with(blob("x")));
    // The address is taken while the server still exists, because the refused row destroys it
    // before the fetch.
    const QString url = server->url("/a.jpg");
    if (refused)
        server.reset();   // nothing listens on its port any more
    QTemporaryDir dir;
    THTTPGet g;
    g.Retries = 2;
    g.RetryBaseMs = 5;
    g.URL = url;
    g.FileName = dir.filePath(refused ? "a.jpg" : "missing/a.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(int(e.retries.size()), retryEvents);
    QCOMPARE(e.order.last(), QString("error"));
    QCOMPARE(e.order.filter(kEnd).size(), 1);
    QFETCH(QString, reason);
    // arg() is used just where the text has a place for it; Qt prints a warning otherwise.
    QCOMPARE(failure_text(g.LastError()), reason.contains("%1") ? reason.arg(dir.path()) : reason);
}

void TestFetcher::reasonIsAValue_data()
{
    // The target's name relative to the temporary folder; the reason's path is
    // that name in it. A libcurl result is compared by its code: the system's
    // error beside it is the kernel's to choose.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("target");
    QTest::addColumn<FailureReason>("reason");
    Reply r = Reply::with("<html>missing</html>");
    r.status = 404;
    QTest::newRow("404") << r << "a.jpg" << FailureReason::status(404);
    const QByteArray body = make_jpeg(QSize(64, 64));
    // Of this reason, kind and code are compared. The zeros and the empty text fill the remaining
    // fields.
    QTest::newRow("body cut short") << Reply::with(body, Reply::Fault::CloseEarly, body.size() / 2) << "a.jpg"
                                    << FailureReason::curl(CURLE_PARTIAL_FILE, 0, {}, 0);
    QTest::newRow("folder missing") << Reply::with(body) << "missing/a.jpg"
                                    << FailureReason::file(ENOENT, "missing/a.jpg");
    // The whole body arrives, but a file cannot take the name of an existing folder, which the
    // system reports as EISDIR.
    QTest::newRow("target is a folder") << Reply::with(body) << "taken" << FailureReason::file(EISDIR, "taken");
}

void TestFetcher::reasonIsAValue()
{
    QFETCH(Reply, reply);
    QFETCH(QString, target);
    QFETCH(FailureReason, reason);
    TestServer server;
    server.route("/a.jpg", reply);
    QTemporaryDir dir;
    // Makes the folder for that row, with another one inside it so that it is not empty. The other
    // rows do not touch it.
    QVERIFY(QDir(dir.path()).mkpath("taken/inside"));
    THTTPGet g;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath(target);
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("error"));
    FailureReason got = g.LastError();
    // Returns early so that the system error in the received reason does not take part in a full
    // comparison.
    if (reason.kind == FailureReason::Kind::Curl) {
        QCOMPARE(got.kind, reason.kind);
        QCOMPARE(got.code, reason.code);
        return;
    }
    // The table cannot know the temporary folder, so the expected path is completed here before
    // the two are compared.
    if (reason.kind == FailureReason::Kind::File)
        reason.text = dir.filePath(reason.text);
    QCOMPARE(got, reason);
}

void TestFetcher::extensionFromContentType_data()
{
    QTest::addColumn<QByteArray>("type");   // empty: no Content-Type header
    QTest::addColumn<bool>("fromType");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("jpeg") << QByteArray("image/jpeg") << true << ".jpg";
    // The parameters after the semicolon do not count when the ending is chosen.
    QTest::newRow("png with a parameter") << QByteArray("image/png; charset=binary") << true << ".png";
    QTest::newRow("upper case") << QByteArray("IMAGE/GIF") << true << ".gif";
    QTest::newRow("webp") << QByteArray("image/webp") << true << ".webp";
    QTest::newRow("bmp") << QByteArray("image/bmp") << true << ".bmp";
    QTest::newRow("ms bmp") << QByteArray("image/x-ms-bmp") << true << ".bmp";
    // For a type that names no known picture format the file keeps its name as it is.
    QTest::newRow("text") << QByteArray("text/plain") << true << "";
    QTest::newRow("no type") << QByteArray() << true << "";
    QTest::newRow("not asked") << QByteArray("image/png") << false << "";
}

void TestFetcher::extensionFromContentType()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, fromType);
    QFETCH(QString, suffix);
    TestServer server;
    // The body is the same PNG in every row, also when the type says GIF or BMP, so the ending can
    // come from the header alone.
    Reply r = Reply::with(make_picture("PNG", QSize(10, 10)));
    if (!type.isEmpty())
        r.headers = {{"Content-Type", type}};
    server.route("/photo", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    g.ExtensionFromType = fromType;
    g.URL = server.url("/photo");
    g.FileName = dir.filePath("x001");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("done"));
    // The saved name can differ from FileName, so callers have to use the name handed to
    // OnDoneFile.
    QCOMPARE(e.doneFile, dir.filePath("x001" + suffix));
    QCOMPARE(read_file(e.doneFile), r.body);
    // Lists hidden files as well: there must be no second copy under the name without the ending.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x001" + suffix});
    QCOMPARE(g.ContentType(), QString::fromLatin1(type));
}

void TestFetcher::temporaryFileIsLockedAndStaleOnesGo()
{
    QTemporaryDir dir;
    // Each name misses the pattern in one way: no prefix, three characters instead of eight,
    // something before the prefix, capitals, something after the ending. The last one fits the
    // pattern and stays because it is locked.
    const QStringList kept = {"x.part", ".pixlovec-abc.part", "a.pixlovec-abcdefgh.part",
                              ".pixlovec-ABCDEFGH.part", ".pixlovec-abcdefgh.part.jpg", ".pixlovec-held0000.part"};
    for (const QString& name : kept + QStringList{".pixlovec-stale000.part"})
        write_file(dir.filePath(name), "partial");
    // A folder whose name fits the pattern is not a temporary file and has to stay.
    QVERIFY(QDir(dir.path()).mkdir(".pixlovec-folder00.part"));
    // A live writer's lock: this descriptor stands for another program.
    const int held = ::open(QFile::encodeName(dir.filePath(".pixlovec-held0000.part")).constData(), O_RDWR);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    // One removal: of the two unlocked or locked files that fit the pattern, the unlocked one
    // goes.
    QCOMPARE(remove_stale_temp_files(dir.path()), 1);
    QStringList expected = kept + QStringList{".pixlovec-folder00.part"};
    expected.sort();
    QStringList present = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    QCOMPARE(present, expected);
    ::close(held);
    QCOMPARE(remove_stale_temp_files(dir.path()), 1);   // once its writer is gone

    // Where a file system has no unnamed files, a transfer's own temporary
    // file: our name, locked while written.
    const UnnamedTempFiles named(false);
    QTemporaryDir target;
    TestServer server;
    server.route("/a.jpg", Reply::with(QByteArray(100000, '\x01'), Reply::Fault::StallDuring, 50000));
    THTTPGet g;
    g.URL = server.url("/a.jpg");
    g.FileName = target.filePath("a.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    // Progress means that part of the body has arrived, so by now the temporary file exists and is
    // in use.
    QTRY_VERIFY_WITH_TIMEOUT(!e.progress.empty(), 5000);
    const QStringList temps = leftovers(target.path());
    QCOMPARE(temps.size(), 1);
    // The name has to be one that the cleaning recognises. Otherwise a file left by a crash would
    // stay for good.
    QVERIFY2(is_temp_file_name(temps[0]), qPrintable(temps[0]));
    QVERIFY(!lockable(target.filePath(temps[0])));
    // A cleaning run beside a live transfer must leave its file alone; the lock is what tells it
    // from a stale one.
    QCOMPARE(remove_stale_temp_files(target.path()), 0);
    QCOMPARE(leftovers(target.path()), temps);
    g.Cancel();
    QTRY_VERIFY(e.ended());
    // A cancelled transfer removes its own temporary file and does not leave it for a later
    // cleaning.
    QCOMPARE(leftovers(target.path()), QStringList());
    server.releaseStalls();
}

void TestFetcher::bodyTakesTheTargetsNameOnlyWhenWhole_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("older");
    QTest::newRow("unnamed, new name") << true << false;
    QTest::newRow("unnamed, over an older file") << true << true;
    QTest::newRow("named, new name") << false << false;
    QTest::newRow("named, over an older file") << false << true;
}

void TestFetcher::bodyTakesTheTargetsNameOnlyWhenWhole()
{
    // While the body arrives the folder shows the older file or nothing of
    // that name; once whole, the body has the name and nothing else stays.
    QFETCH(bool, unnamed);
    QFETCH(bool, older);
    const UnnamedTempFiles form(unnamed);
    QTemporaryDir dir;
    if (unnamed) {
        // Asks the file system directly. With O_TMPFILE the path names a folder and the file gets
        // no entry in it, so closing the descriptor is enough to make it vanish.
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            QSKIP("The file system of the temporary folder has no unnamed files");
        ::close(fd);
    }
    TestServer server;
    const QByteArray body = make_jpeg(QSize(64, 48));
    // Half of the body, then a pause: the folder can be looked at while the file is certainly
    // incomplete.
    server.route("/a.jpg", Reply::with(body, Reply::Fault::PauseDuring, body.size() / 2));
    const QString target = dir.filePath("a.jpg");
    if (older)
        write_file(target, "older");
    THTTPGet g;
    g.URL = server.url("/a.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(!e.progress.empty(), 5000);
    QCOMPARE(leftovers(dir.path()).size(), 1);
    // An unnamed file does not show here, so the listing is empty or holds just the older file. A
    // named one appears beside it, and as its name starts with a dot it sorts first.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             unnamed ? (older ? QStringList{"a.jpg"} : QStringList()) : QStringList{leftovers(dir.path())[0]} + (older ? QStringList{"a.jpg"} : QStringList()));
    if (older)
        QCOMPARE(read_file(target), QByteArray("older"));
    server.releaseStalls();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("done"));
    QCOMPARE(read_file(target), body);
    // Nothing but the target remains, whichever form the temporary file had.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
    QCOMPARE(leftovers(dir.path()), QStringList());
}

void TestFetcher::longNames_data()
{
    QTest::addColumn<QString>("name");
    // 251 letters and the four of ".jpg" make 255 bytes, the longest name common Linux file
    // systems allow. A temporary name made by adding to the target's would not fit.
    QTest::newRow("255 bytes") << QString(251, 'n') + ".jpg";
    // 244 bytes in UTF-8, though just 124 characters.
    QTest::newRow("120 Czech letters") << QString(120, QChar(0x10D)) + ".jpg";   // "č", two bytes each
}

void TestFetcher::longNames()
{
    QFETCH(QString, name);
    TestServer server;
    server.route("/a.jpg", Reply::with(blob("long")));
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath(name);
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QVERIFY2(e.order.last() == "done", qPrintable(failure_text(g.LastError())));
    QCOMPARE(read_file(dir.filePath(name)), blob("long"));
}

void TestFetcher::severalAtOnceOverHttpsHttp11()
{
    // A TLS server without HTTP/2: once the first connection is made, the
    // others open their own at once, rather than wait for its answer or
    // queue behind it.
    TestServer server(true);
    QTemporaryDir dir;
    std::vector<std::unique_ptr<THTTPGet>> gets;
    std::vector<Events> events(4);
    for (int i = 1; i <= 4; ++i) {
        Reply r = Reply::with(make_jpeg(QSize(40 + i, 30)));
        // Every answer is held back for 300 ms, which gives the comparison at the end a clear
        // measure.
        r.delayMs = 300;
        server.route(QString("/a%1.jpg").arg(i), r);
    }
    for (int i = 1; i <= 4; ++i) {
        gets.push_back(std::make_unique<THTTPGet>());
        THTTPGet& g = *gets.back();
        g.CAFile = TestServer::certificateFile();
        g.URL = server.url(QString("/a%1.jpg").arg(i));
        g.FileName = dir.filePath(QString("a%1.jpg").arg(i));
        listen(g, events[size_t(i - 1)]);
        g.FetchToFile();
    }
    for (int i = 1; i <= 4; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(events[size_t(i - 1)].ended(), 10000);
        QVERIFY2(events[size_t(i - 1)].order.last() == "done", qPrintable(failure_text(gets[size_t(i - 1)]->LastError())));
    }
    // Four open at the same moment, not merely four in all.
    QCOMPARE(server.maxOpenConnections(), 4);
    QCOMPARE(server.connectionCount(), 4);
    // Every request came before the first answer could.
    const auto log = server.log();
    QCOMPARE(int(log.size()), 4);
    // The first and the last request lie less than one answer's delay apart, so the last was sent
    // while the first was still unanswered.
    QVERIFY(log.back().at - log.front().at < std::chrono::milliseconds(300));
}

void TestFetcher::http2_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("with lengths") << true;
    QTest::newRow("without lengths") << false;
}

void TestFetcher::http2()
{
    // Three at once, then a series of five: all streams of one connection.
    QFETCH(bool, withLength);
    QTemporaryDir www;
    std::vector<QByteArray> bodies;
    for (int i = 1; i <= 5; ++i) {
        bodies.push_back(make_jpeg(QSize(100 + i, 80), QColor::fromHsv(i * 40, 255, 200)));
        // The HTTP/2 server takes its pictures from a folder instead of from routes, so they are
        // written there before it starts.
        write_file(www.filePath(QString("%1.jpg").arg(i)), bodies.back());
    }
    H2Server server(www.path(), withLength ? QStringList() : QStringList{"--no-content-length"});
    QVERIFY2(server.started(), qPrintable(server.error()));
    QTemporaryDir dir;
    // The progress check of the series reads this when no lengths are sent; it is -1 then, for an
    // unknown total.
    const qint64 total = withLength ? qint64(bodies[0].size()) : -1;

    std::vector<std::unique_ptr<THTTPGet>> gets;
    std::vector<Events> events(3);
    for (int i = 1; i <= 3; ++i) {
        gets.push_back(std::make_unique<THTTPGet>());
        THTTPGet& g = *gets.back();
        g.BinaryData = true;
        g.CAFile = TestServer::certificateFile();
        g.URL = server.url(QString("/%1.jpg").arg(i));
        g.FileName = dir.filePath(QString("p%1.jpg").arg(i));
        listen(g, events[size_t(i - 1)]);
        g.FetchToFile();
    }
    for (int i = 1; i <= 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(events[size_t(i - 1)].ended(), 10000);
        QVERIFY2(events[size_t(i - 1)].order.last() == "done", qPrintable(failure_text(gets[size_t(i - 1)]->LastError())));
        QCOMPARE(read_file(dir.filePath(QString("p%1.jpg").arg(i))), bodies[size_t(i - 1)]);
    }

    // The series goes on with the first of the three fetchers. Its handlers already write to
    // events[0], so that element is reused as well.
    THTTPGet& g = *gets[0];
    Events& e = events[0];
    for (int i = 1; i <= 5; ++i) {
        e = Events();
        g.URL = server.url(QString("/%1.jpg").arg(i));
        g.FileName = dir.filePath(QString("s%1.jpg").arg(i));
        g.FetchToFile();
        QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
        QVERIFY2(e.order.last() == "done", qPrintable(failure_text(g.LastError())));
        // Even the first fetch of the series finds a connection, since the one made for the
        // parallel transfers is kept and shared.
        QCOMPARE(g.ConnectionsOpened(), 0);
        QCOMPARE(read_file(e.doneFile), bodies[size_t(i - 1)]);
        QCOMPARE(e.progress.back(),
                 std::make_pair(withLength ? qint64(bodies[size_t(i - 1)].size()) : total,
                                qint64(bodies[size_t(i - 1)].size())));
    }
    // Eight requests in all, three in parallel and five in turn, on a single connection.
    QCOMPARE(server.connectionCount(), 1);
}

void TestFetcher::webPageIsNotAPicture_data()
{
    QTest::addColumn<QByteArray>("type");   // empty: no Content-Type header
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<FailureReason>("reason");
    const QByteArray page = "<html><body>Obrázek nenalezen</body></html>";
    const QByteArray picture = make_jpeg(QSize(16, 16));
    // kept has the default value, which is what LastError() gives after a success.
    const FailureReason kept, webPage = FailureReason::of(Failure::WebPage);
    const FailureReason text = FailureReason::of(Failure::TextForPicture);
    QTest::newRow("text/html") << QByteArray("text/html") << page << false << webPage;
    QTest::newRow("with parameters") << QByteArray("text/html; charset=UTF-8") << page << false << webPage;
    QTest::newRow("upper case") << QByteArray("Text/HTML") << page << false << webPage;
    // Emptiness is judged before the type: the reason is the empty body, not the web page.
    QTest::newRow("an empty page") << QByteArray("text/html") << QByteArray() << false
                                   << FailureReason::of(Failure::EmptyBody);
    QTest::newRow("no type") << QByteArray() << picture << true << kept;
    QTest::newRow("octet-stream") << QByteArray("application/octet-stream") << picture << true << kept;
    // The web page reason belongs to text/html. Any other type with a text in the body gives the
    // general reason for a text in place of a picture.
    QTest::newRow("xhtml: a text all the same") << QByteArray("application/xhtml+xml") << page << false << text;
    QTest::newRow("jpeg") << QByteArray("image/jpeg") << picture << true << kept;
    // The content first, its type second.
    QTest::newRow("a picture as text/html") << QByteArray("text/html") << picture << true << kept;
    QTest::newRow("a picture as text/plain") << QByteArray("text/plain") << picture << true << kept;
    QTest::newRow("JSON as application/json") << QByteArray("application/json") << QByteArray("{\"error\": 404}")
                                              << false << text;
    QTest::newRow("XML as application/xml") << QByteArray("application/xml")
                                            << QByteArray("<?xml version=\"1.0\"?><Error>NoSuchKey</Error>") << false
                                            << text;
    QTest::newRow("text as text/plain") << QByteArray("text/plain") << QByteArray("Not found\n") << false << text;
    // The type claims a picture, but the bytes are text, and the bytes decide.
    QTest::newRow("a page as image/jpeg") << QByteArray("image/jpeg") << page << false << text;
}

void TestFetcher::webPageIsNotAPicture()
{
    // A "200 OK" web page in place of a picture fails as a 404 would: nothing
    // is saved, it is not tried again, and the connection serves the next.
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, saved);
    QFETCH(FailureReason, reason);
    TestServer server;
    Reply r = Reply::with(body);
    if (!type.isEmpty())
        r.headers = {{"Content-Type", type}};
    server.route("/x005.jpg", r);
    server.route("/x006.jpg", Reply::with(make_jpeg(QSize(8, 8))));
    QTemporaryDir dir;
    const QString target = dir.filePath("x005.jpg");
    write_file(target, "older");
    THTTPGet g;
    g.BinaryData = true;
    // Retries are allowed here so that the single request counted below proves the refusal is
    // final.
    g.Retries = 2;
    g.RetryBaseMs = 5;
    g.URL = server.url("/x005.jpg");
    g.FileName = target;
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), saved ? QString("done") : QString("error"));
    QCOMPARE(read_file(target), saved ? body : QByteArray("older"));
    QCOMPARE(g.LastError(), reason);
    QCOMPARE(server.requestCount("/x005.jpg"), 1);
    QVERIFY(e.retries.empty());

    // The second fetch shows that the refused page did not spoil the connection, which the count
    // of one confirms.
    e = Events();
    g.URL = server.url("/x006.jpg");
    g.FileName = dir.filePath("x006.jpg");
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("done"));
    QCOMPARE(server.connectionCount(), 1);
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    QCOMPARE(leftovers(dir.path()), QStringList());
}

namespace {

// The counterpart of Events for probes. A probe ends either with a status and a type or with an
// error; an error status such as 404 is still an answer and goes to statuses.
struct ProbeEvents {
    QList<long> statuses;
    QStringList types;
    int errors = 0;
    int retries = 0;
    bool ended() const { return !statuses.isEmpty() || errors > 0; }
};

// Sets no progress handler, and makes the test fail if a probe reports a saved file. A later
// listen() on the same fetcher replaces the error, retry and file handlers.
void listenProbe(THTTPGet& g, ProbeEvents& e)
{
    g.OnProbe = [&e](QObject*, long status, const QString& type) {
        e.statuses << status;
        e.types << type;
    };
    g.OnError = [&e](QObject*) { ++e.errors; };
    g.OnRetryWait = [&e](QObject*, int, int, qint64) { ++e.retries; };
    g.OnDoneFile = [](QObject*, const QString&, qint64) { QFAIL("a probe saves nothing"); };
}

} // namespace

void TestFetcher::probe_data()
{
    QTest::addColumn<std::vector<Reply>>("replies");
    QTest::addColumn<int>("head");          // TestServer::Head
    QTest::addColumn<bool>("ranges");       // the server honours "Range: bytes=0-0"
    QTest::addColumn<bool>("rangedFirst");  // RangedProbe set before
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    // The method and path of each request in order, which shows the way the probe took: HEAD
    // alone, HEAD and then GET, or GET from the start.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("usedGet");

    const int answer = int(TestServer::Head::Answer), refuse = int(TestServer::Head::Refuse),
              drop = int(TestServer::Head::Drop);
    Reply jpeg = Reply::with(make_jpeg(QSize(300, 300)));
    jpeg.headers = {{"Content-Type", "image/jpeg"}};
    Reply page = Reply::with("<html>Nenalezeno</html>");
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    Reply missing = page;
    missing.status = 404;
    Reply moved;
    moved.status = 301;
    moved.headers = {{"Location", "/b.jpg"}};
    Reply busy = Reply::with("busy");
    busy.status = 503;
    // The three sequences that most rows expect.
    const QStringList head{"HEAD /a.jpg"}, headGet{"HEAD /a.jpg", "GET /a.jpg"}, get{"GET /a.jpg"};

    QTest::newRow("picture") << std::vector<Reply>{jpeg} << answer << true << false << 200 << "image/jpeg" << head << false;
    QTest::newRow("missing") << std::vector<Reply>{missing} << answer << true << false << 404
                             << "text/html; charset=utf-8" << head << false;
    QTest::newRow("a page") << std::vector<Reply>{page} << answer << true << false << 200
                            << "text/html; charset=utf-8" << head << false;
    QTest::newRow("moved") << std::vector<Reply>{moved} << answer << true << false << 200 << "image/jpeg"
                           << QStringList{"HEAD /a.jpg", "HEAD /b.jpg"} << false;
    // A server that refuses HEAD is asked again with a GET for the first byte alone; 206 says that
    // the range was honoured.
    QTest::newRow("HEAD refused") << std::vector<Reply>{jpeg} << refuse << true << false << 206 << "image/jpeg"
                                  << headGet << true;
    QTest::newRow("HEAD refused, missing") << std::vector<Reply>{missing} << refuse << true << false << 404
                                           << "text/html; charset=utf-8" << headGet << true;
    QTest::newRow("HEAD hung up on") << std::vector<Reply>{jpeg} << drop << true << false << 206 << "image/jpeg"
                                     << headGet << true;
    // This server ignores the range and answers 200 with the whole picture. The status and the
    // type are known from the headers, so that is enough.
    QTest::newRow("range ignored: the rest is not read") << std::vector<Reply>{jpeg} << refuse << false << false << 200
                                                         << "image/jpeg" << headGet << true;
    // With RangedProbe set, the HEAD that would be refused is not sent at all.
    QTest::newRow("ranged from the start") << std::vector<Reply>{jpeg} << refuse << true << true << 206 << "image/jpeg"
                                           << get << true;
    QTest::newRow("busy, then there") << std::vector<Reply>{busy, jpeg} << answer << true << false << 200
                                      << "image/jpeg" << QStringList{"HEAD /a.jpg", "HEAD /a.jpg"} << false;
    // When the retries run out on a busy server, its last status is reported as the probe's
    // answer, not as an error. The reply sets no type, hence the empty text.
    QTest::newRow("busy after every try") << std::vector<Reply>{busy} << answer << true << false << 503 << ""
                                          << QStringList{"HEAD /a.jpg", "HEAD /a.jpg", "HEAD /a.jpg"} << false;
}

void TestFetcher::probe()
{
    QFETCH(std::vector<Reply>, replies);
    QFETCH(int, head);
    QFETCH(bool, ranges);
    QFETCH(bool, rangedFirst);
    TestServer server;
    server.setHead(TestServer::Head(head));
    server.setRanges(ranges);
    server.route("/a.jpg", replies);
    Reply b = Reply::with(make_jpeg(QSize(10, 10)));
    b.headers = {{"Content-Type", "image/jpeg"}};
    server.route("/b.jpg", b);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
    g.Retries = 2;
    g.RetryBaseMs = 5;
    g.Referer = "http://galerie.cz/";
    g.RangedProbe = rangedFirst;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");   // never made
    ProbeEvents e;
    listenProbe(g, e);
    g.Probe();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.errors, 0);
    QFETCH(int, status);
    QCOMPARE(e.statuses, QList<long>{long(status)});
    // value(0) gives an empty string if the list is empty, where an index would run past its end.
    QTEST(e.types.value(0), "type");
    QStringList lines;
    // A request line such as "HEAD /a.jpg HTTP/1.1" is cut to its first two words, the form used
    // in the table.
    for (const auto& r : server.requests())
        lines << QString::fromStdString(r).section(' ', 0, 1);
    QTEST(lines, "requests");
    QTEST(g.ProbeUsedGet(), "usedGet");
    const auto headers = server.lastHeaders();
    QCOMPARE(headers.count("referer") ? QString::fromStdString(headers.at("referer")) : QString(), QString("http://galerie.cz/"));
    // Looked at only after a GET. The range must ask for a single byte, or the probe would
    // download the picture.
    if (g.ProbeUsedGet())
        QCOMPARE(QString::fromStdString(headers.at("range")), QString("bytes=0-0"));
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A fetch after probes is a whole fetch again.
    Events fetched;
    listen(g, fetched);
    // FileName is left as it was, so the second picture is saved as a.jpg. Comparing the whole
    // body shows that neither the HEAD method nor the range has stuck to the fetcher.
    g.URL = server.url("/b.jpg");
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(fetched.ended(), 10000);
    QCOMPARE(fetched.order.last(), QString("done"));
    QCOMPARE(read_file(dir.filePath("a.jpg")), b.body);
}

void TestFetcher::probesShareAConnection_data()
{
    QTest::addColumn<bool>("ranged");
    QTest::newRow("HEAD") << false;
    QTest::newRow("ranged GET") << true;
}

void TestFetcher::probesShareAConnection()
{
    QFETCH(bool, ranged);
    TestServer server;
    for (int i = 1; i <= 4; ++i)
        server.route(QString("/%1.jpg").arg(i), Reply::with(make_jpeg(QSize(100, 100))));
    THTTPGet g;
    g.RangedProbe = ranged;
    ProbeEvents e;
    listenProbe(g, e);
    int asked = 0;
    // The 9 has no route: a 404 in the middle must not cost the connection.
    for (int i : {1, 2, 9, 3, 4}) {
        g.URL = server.url(QString("/%1.jpg").arg(i));
        g.Probe();
        ++asked;
        // Answers and errors together are compared with the number of probes so far, so each probe
        // has to end once before the next starts.
        QTRY_COMPARE_WITH_TIMEOUT(int(e.statuses.size()) + e.errors, asked, 10000);
    }
    QCOMPARE(e.statuses, (QList<long>{ranged ? 206L : 200L, ranged ? 206L : 200L, 404L, ranged ? 206L : 200L,
                                      ranged ? 206L : 200L}));
    // With the ranged GET this also shows that the bodies were small enough, or read far enough,
    // to leave the connection usable.
    QCOMPARE(server.connectionCount(), 1);
}

void TestFetcher::probeFailures_data()
{
    QTest::addColumn<int>("kind");   // 0: nothing listens, 1: untrusted certificate, 2: no answer
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << 0 << "Spojení odmítnuto";
    QTest::newRow("untrusted certificate") << 1 << "Certifikát serveru není důvěryhodný";
    // A limited rate waits longer than StallTimeoutMs for its bursts, and the
    // reason names the wait it had.
    QTest::newRow("no answer at a limited rate") << 2 << "Server 0,4 s neodpověděl";
}

void TestFetcher::probeFailures()
{
    QFETCH(int, kind);
    // Only the certificate row needs TLS; the address with the host name leaves the missing trust
    // as the sole objection.
    auto server = std::make_unique<TestServer>(kind == 1);
    server->route("/a.jpg", Reply::with(blob("x"), kind == 2 ? Reply::Fault::StallBefore : Reply::Fault::None));
    THTTPGet g;
    g.Retries = 1;
    g.RetryBaseMs = 5;
    // At 100 ms a message naming "0,1 s" would mean that the limited rate had not been taken into
    // account; the table expects a longer wait.
    g.StallTimeoutMs = 100;
    g.MaxRecvSpeed = 512000;   // reads of 1 KiB: 100 of them are 0.2 s
    g.URL = kind == 1 ? QString("https://localhost:%1/a.jpg").arg(server->port()) : server->url("/a.jpg");
    // Destroyed after its address has been copied into the fetcher, so the port in it is one where
    // nothing answers.
    if (kind == 0)
        server.reset();
    ProbeEvents e;
    listenProbe(g, e);
    g.Probe();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.errors, 1);
    QVERIFY(e.statuses.isEmpty());
    QTEST(failure_text(g.LastError()), "reason");
    // The refused connection and the silent server are each tried once more; an untrusted
    // certificate would be no different the second time.
    QCOMPARE(e.retries, kind == 1 ? 0 : 1);
}

// Supplies main() with a Qt application object, without which no event loop could deliver the
// results. The moc output is included after it because the class with Q_OBJECT is declared in a
// source file, not in a header.
QTEST_MAIN(TestFetcher)
#include "tst_fetcher.moc"
