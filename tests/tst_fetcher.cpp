// The fetcher against a real server on a loopback port.

#include "net/http_get.h"
#include "net/http_get_thread.h"
#include "net/split_url.h"

#include "fixtures.h"
#include "test_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

Q_DECLARE_METATYPE(Reply)

namespace {

struct Events {
    std::vector<std::pair<qint64, qint64>> progress;
    QStringList order;   // "progress", "done", "error"
    QString doneFile;
    qint64 doneSize = -1;
    bool ended() const { return order.contains("done") || order.contains("error"); }
};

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
}

QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({"*.part"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestFetcher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanup() { QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5))); }

    void splitUrl_data();
    void splitUrl();
    void transfer_data();
    void transfer();
    void requestCarriesTheSettings_data();
    void requestCarriesTheSettings();
    void progressIsCoalescedAndEndsWithTheWholeSize();
    void failingProgressHandlerFailsTheTransfer();
    void fetchWhileBusyIsIgnored();
    void cancel_data();
    void cancel();
    void destroyedDuringTransferLeavesNothing();
    void seriesSurvivesAServerThatDropsIdleConnections_data();
    void seriesSurvivesAServerThatDropsIdleConnections();
    void https();
    void httpsRejectsAnUntrustedCertificate();
};

void TestFetcher::splitUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("plain") << "http://host/dir/img01.jpg" << false << "host" << 80 << "/dir/img01.jpg"
                           << QByteArray("http://host:80/dir/img01.jpg");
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
    QTest::newRow("ipv6") << "http://[::1]:81/a.jpg" << false << "[::1]" << 81 << "/a.jpg"
                          << QByteArray("http://[::1]:81/a.jpg");
    QTest::newRow("no slash") << "http://host" << false << "" << 80 << "host" << QByteArray();
    QTest::newRow("bad port") << "http://h:x1/a.jpg" << false << "h" << -1 << "/a.jpg" << QByteArray();
    QTest::newRow("space and accents") << "http://h/m ý.jpg" << false << "h" << 80 << "/m ý.jpg"
                                       << QByteArray("http://h:80/m%20%C3%BD.jpg");
}

void TestFetcher::splitUrl()
{
    QFETCH(QString, url);
    const SplitUrlResult r = SplitUrl(url);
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

    const QByteArray body = make_jpeg(QSize(64, 48));
    auto reply = [](QByteArray b) {
        Reply r;
        r.body = std::move(b);
        return r;
    };
    Reply r;

    QTest::newRow("good body") << reply(body) << true << true;
    r = reply(body);
    r.contentLength = false;
    QTest::newRow("no length, binary") << r << true << false;
    QTest::newRow("no length, text, body") << r << false << false;
    r = reply({});
    r.contentLength = false;
    QTest::newRow("no length, text, empty") << r << false << true;
    QTest::newRow("length 0") << reply({}) << true << true;
    r = reply(body);
    r.lengthText = "12abc";
    QTest::newRow("length not a number") << r << true << false;
    r = reply(body);
    r.fault = Reply::Fault::CloseEarly;
    r.cutAt = body.size() / 2;
    QTest::newRow("body cut short") << r << true << false;
    r.fault = Reply::Fault::Reset;
    QTest::newRow("connection reset") << r << true << false;
    r = reply("<html>missing</html>");
    r.status = 404;
    QTest::newRow("404 page with length") << r << true << false;
    r.status = 500;
    QTest::newRow("500 page with length") << r << true << false;
    r = reply({});
    r.status = 302;
    r.headers = {{"Location", "/final.jpg"}};
    QTest::newRow("redirect") << r << true << true;
    r.headers = {{"Location", "/a.jpg"}};
    QTest::newRow("redirect loop") << r << true << false;
    r.headers = {{"Location", "ftp://127.0.0.1/a.jpg"}};
    QTest::newRow("redirect to ftp") << r << true << false;
    r = reply(body);
    r.fault = Reply::Fault::StallBefore;
    QTest::newRow("stall before response") << r << true << false;
    r.fault = Reply::Fault::StallDuring;
    r.cutAt = 100;
    QTest::newRow("stall during body") << r << true << false;
}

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
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.count("done") + e.order.count("error"), 1);
    QCOMPARE(e.order.last(), succeeds ? QString("done") : QString("error"));
    QCOMPARE(g.Succeeded(), succeeds);
    QVERIFY(!g.Busy());

    if (succeeds) {
        const QByteArray expected = reply.status == 302 ? finalBody : reply.body;
        QCOMPARE(read_file(target), expected);
        QCOMPARE(e.doneFile, target);
        QCOMPARE(e.doneSize, qint64(expected.size()));
        if (!expected.isEmpty())
            QCOMPARE(e.progress.back(), std::make_pair(qint64(expected.size()), qint64(expected.size())));
        else
            QVERIFY(e.progress.empty());
        QVERIFY(QFileInfo(target).permissions() & QFile::ReadOwner);
        QVERIFY(!(QFileInfo(target).permissions() & QFile::ExeOwner));
    } else {
        QCOMPARE(read_file(target), QByteArray("old file"));
    }
    server.releaseStalls();
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    // No visible leftover at once; the hidden spare kept for a next image goes with the fetcher.
    QCOMPARE(QDir(dir.path()).entryList({"*.part"}, QDir::Files), QStringList());
    fetcher.reset();
    QCOMPARE(leftovers(dir.path()), QStringList());
}

void TestFetcher::requestCarriesTheSettings_data()
{
    // Each row: a setting, the request line, and headers that must (or, with
    // an empty value, must not) be sent.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("requestLine");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("plain GET") << "" << "GET /a.jpg HTTP/1.1"
                               << QStringList{"user-agent=Pixlovec", "accept=*/*", "pragma=", "authorization="};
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
    server.route("/a.jpg", Reply::with("x"));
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
    QVERIFY(e.ended());
    QCOMPARE(e.order.last(), QString("done"));
    QFETCH(QString, requestLine);
    QCOMPARE(server.requests(), std::vector<std::string>{requestLine.toStdString()});
    const auto sent = server.lastHeaders();
    QFETCH(QStringList, headers);
    for (const QString& h : headers) {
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
    const Reply r = Reply::with(QByteArray(8 * 1024 * 1024, 'x'));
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
    QVERIFY(!e.progress.empty());
    // One report per network read would be thousands here.
    QVERIFY2(e.progress.size() < 8 * 1024 * 1024 / 1025 / 4, qPrintable(QString::number(e.progress.size())));
    qint64 last = 0;
    for (const auto& [total, readed] : e.progress) {
        QCOMPARE(total, qint64(r.body.size()));
        QVERIFY(readed > last);
        last = readed;
    }
    QCOMPARE(last, qint64(r.body.size()));
    QCOMPARE(QFileInfo(dir.filePath("big.bin")).size(), qint64(r.body.size()));
}

void TestFetcher::failingProgressHandlerFailsTheTransfer()
{
    TestServer server;
    const Reply r = Reply::with(QByteArray(100000, 'x'));
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.URL = server.url("/a.jpg");
    g.FileName = dir.filePath("a.jpg");
    Events e;
    listen(g, e);
    g.OnProgress = [](QObject*, qint64, qint64) { throw std::runtime_error("Division by zero"); };
    g.FetchToFile();
    QTRY_VERIFY(e.ended());
    QCOMPARE(e.order.last(), QString("error"));
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
}

void TestFetcher::fetchWhileBusyIsIgnored()
{
    TestServer server;
    const Reply slow = Reply::with(QByteArray(1000, 'a'), Reply::Fault::StallDuring, 10);
    server.route("/slow.jpg", slow);
    const Reply other = Reply::with("b");
    server.route("/other.jpg", other);
    QTemporaryDir dir;
    THTTPGet g;
    g.StallTimeoutMs = 10000;
    g.URL = server.url("/slow.jpg");
    g.FileName = dir.filePath("slow.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_COMPARE(server.requestCount("/slow.jpg"), 1);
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
    QTest::addColumn<int>("fault");
    QTest::newRow("during the body") << int(Reply::Fault::StallDuring);
    QTest::newRow("while the server sends nothing") << int(Reply::Fault::StallBefore);
}

void TestFetcher::cancel()
{
    QFETCH(int, fault);
    TestServer server;
    Reply r;
    r.body = QByteArray(100000, 'x');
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
    if (r.fault == Reply::Fault::StallDuring)
        QTRY_VERIFY(!e.progress.empty());
    else
        QTRY_COMPARE(server.requestCount("/a.jpg"), 1);
    g.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 2000);
    QCOMPARE(e.order.last(), QString("error"));
    QCOMPARE(read_file(target), QByteArray("old"));
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCOMPARE(leftovers(dir.path()), QStringList());
    server.releaseStalls();
}

void TestFetcher::destroyedDuringTransferLeavesNothing()
{
    TestServer server;
    const Reply r = Reply::with(QByteArray(100000, 'x'), Reply::Fault::StallDuring, 50000);
    server.route("/a.jpg", r);
    QTemporaryDir dir;
    Events e;
    {
        THTTPGet g;
        g.URL = server.url("/a.jpg");
        g.FileName = dir.filePath("a.jpg");
        listen(g, e);
        g.FetchToFile();
        QTRY_VERIFY(!e.progress.empty());
        QCOMPARE(leftovers(dir.path()).size(), 1);
    }
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCoreApplication::processEvents();
    QVERIFY(!e.ended());
    QCOMPARE(leftovers(dir.path()), QStringList());
    QVERIFY(!QFile::exists(dir.filePath("a.jpg")));
    server.releaseStalls();
}

void TestFetcher::seriesSurvivesAServerThatDropsIdleConnections_data()
{
    QTest::addColumn<bool>("closeBeforeUse");
    QTest::addColumn<bool>("with408");
    QTest::newRow("closed while idle") << true << false;
    QTest::newRow("reset when used") << false << false;
    QTest::newRow("408 when used") << false << true;
}

void TestFetcher::seriesSurvivesAServerThatDropsIdleConnections()
{
    // The fetcher opens the next connection ahead of the next request; a
    // server may drop it meanwhile. The next image must arrive all the same.
    QFETCH(bool, closeBeforeUse);
    QFETCH(bool, with408);
    TestServer server;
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
        server.closeIdle();
        QTest::qWait(50);
    } else {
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
        QCOMPARE(server.staleResets(), 1);   // the prepared connection was used, then retried
    QCOMPARE(server.requestCount("/2.jpg"), 1);   // answered once
}

void TestFetcher::https()
{
    TestServer server(true);
    const Reply r = Reply::with(make_jpeg(QSize(20, 20)));
    server.route("/s.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.BinaryData = true;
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

void TestFetcher::httpsRejectsAnUntrustedCertificate()
{
    TestServer server(true);
    const Reply r = Reply::with("secret");
    server.route("/s.jpg", r);
    QTemporaryDir dir;
    THTTPGet g;
    g.URL = server.url("/s.jpg");
    g.FileName = dir.filePath("s.jpg");
    Events e;
    listen(g, e);
    g.FetchToFile();
    QTRY_VERIFY_WITH_TIMEOUT(e.ended(), 10000);
    QCOMPARE(e.order.last(), QString("error"));
    QVERIFY(!QFile::exists(dir.filePath("s.jpg")));
}

QTEST_MAIN(TestFetcher)
#include "tst_fetcher.moc"
