// The "Server" settings, seen from the server's side: what reaches a loopback
// server through the real window, fetchers and transfer engine.

#include "app/message_box.h"
#include "app/pixlovec_f.h"

#include "net/http_get.h"

#include "fixtures.h"
#include "test_server.h"
#include "window_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

using namespace std::chrono;

// The tests compare the whole list of box texts with this one, which also proves that no other box
// came up during the job.
const QString kDone = "Všechny obrázky byly staženy.";
// Stands for a value the user would not want shown. Servers it is meant for must receive it, and
// no message box may repeat it.
const std::string kSecret = "tajne-123";

QByteArray picture(int i)
{
    // Each number gives another width and hue, so the pictures can be told apart: 1 is 41 wide
    // with hue 37, 10 is 50 wide with hue 370 % 360 = 10.
    return make_jpeg(QSize(40 + i, 30), QColor::fromHsv((i * 37) % 360, 200, 200));
}

// `to` is a full address, so the same helper can lead to another path or to another host.
Reply redirect(const QString& to)
{
    Reply r;
    r.status = 302;
    r.headers.emplace_back("Location", to.toUtf8());
    return r;
}

// Every value the requests of `path` carried for a header, one string per request.
QStringList sent(const std::vector<ReceivedRequest>& log, const std::string& path, const std::string& header)
{
    QStringList out;
    for (const auto& r : log) {
        if (r.path != path)
            continue;
        // A request without the header and one with an empty value both give an empty string. A
        // request is never skipped for lacking the header, so the length of the list is also the
        // number of requests for the path.
        QStringList values;
        for (const auto& v : r.values(header))
            values << QString::fromStdString(v);
        out << values.join(" | ");
    }
    return out;
}

bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

// Every test gets a new window and a new second server from init(). A server's log grows over all
// jobs of a test, so tests with several jobs look at the last entry or count the total.
class TestServerSettings : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void agentInJobAfterJob();
    void cookiesGoOnlyWhereTheyBelong();
    void cookiesTheServerSetsLastForTheJob();
    void secureCookieOverHttps();
    void cookiesFileThatCannotBeUsed_data();
    void cookiesFileThatCannotBeUsed();
    void extraHeadersAndRedirects();
    void handEditedSettingsRefusedAtStart_data();
    void handEditedSettingsRefusedAtStart();
    void pauseBetweenImages_data();
    void pauseBetweenImages();
    void stopEndsThePause();
    void connectionsPerServer();
    void waitingForAConnectionIsNotAStall();

private:
    void serveSeries(TestServer& s, const QString& prefix, int from, int to);
    // Types the series and presses Start; waits for the final box when asked.
    void run(const QString& first, const QString& last, bool wait = true);

    // The rig's `server` is 127.0.0.1; this one, 127.0.0.2, is another host.
    std::unique_ptr<TestServer> other;
};

void TestServerSettings::initTestCase()
{
    setUpRig();
}

void TestServerSettings::init()
{
    other = std::make_unique<TestServer>(false, "127.0.0.2");
    openWindow();
}

// Qt calls this after a failed test too, so replies may still be held: they are let go first. The
// window is closed while the second server still exists, so no transfer is left running against a
// server already gone.
void TestServerSettings::cleanup()
{
    if (other)
        other->releaseStalls();
    closeWindow();
    other.reset();
}

void TestServerSettings::serveSeries(TestServer& s, const QString& prefix, int from, int to)
{
    // Both ends are included: "/a/i" with 1 and 3 gives /a/i1.jpg, /a/i2.jpg and /a/i3.jpg.
    for (int i = from; i <= to; ++i) {
        Reply r;
        r.body = picture(i);
        s.route(prefix + QString::number(i) + ".jpg", r);
    }
}

void TestServerSettings::run(const QString& first, const QString& last, bool wait)
{
    // Boxes of an earlier job would end the wait below at once and spoil the caller's comparison.
    // If the wait times out, the macro leaves this method only, and the caller goes on to its own
    // checks, which then find no box.
    boxes.clear();
    type(first, last);
    start();
    if (wait)
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 20000);
}

void TestServerSettings::agentInJobAfterJob()
{
    serveSeries(*server, "/a/i", 1, 3);
    const QString a = server->url("/a/i1.jpg"), b = server->url("/a/i3.jpg");

    // By default the program's name and version, HTTPGet1's own default unused.
    run(a, b);
    QCOMPARE(texts(), QStringList{kDone});
    QCOMPARE(sent(server->log(), "/a/i2.jpg", "user-agent"), QStringList{"Pixlovec/" PIXLOVEC_VERSION});
    QCOMPARE(sent(server->log(), "/a/i3.jpg", "user-agent"), QStringList{"Pixlovec/" PIXLOVEC_VERSION});

    // Empty: no User-Agent at all.
    setting("user_agent", "");
    run(a, b);
    QCOMPARE(texts(), QStringList{kDone});
    // Two requests for the same path, one from each job so far: the first carries the default, the
    // second has no such header and shows as an empty string.
    QCOMPARE(sent(server->log(), "/a/i1.jpg", "user-agent"), (QStringList{"Pixlovec/" PIXLOVEC_VERSION, ""}));

    // A browser's, in every slot of a parallel job.
    const QString firefox = "Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0";
    setting("user_agent", firefox);
    setting("parallel", 3);
    run(a, b);
    QCOMPARE(texts(), QStringList{kDone});
    // The last entry for each path belongs to this third job. With three slots for three images,
    // an agent set on only one of them would show here.
    for (const char* path : {"/a/i1.jpg", "/a/i2.jpg", "/a/i3.jpg"})
        QCOMPARE(sent(server->log(), path, "user-agent").last(), firefox);
    // Three jobs of three images each, so none was asked for twice.
    QCOMPARE(server->log().size(), size_t(9));
}

void TestServerSettings::cookiesGoOnlyWhereTheyBelong()
{
    // The series is on 127.0.0.2, a host no cookie rule takes for a secure
    // one; its third image is redirected to 127.0.0.1.
    serveSeries(*other, "/s/i", 1, 2);
    other->route("/s/i3.jpg", redirect(server->url("/r/i3.jpg")));
    server->route("/r/i3.jpg", Reply::with(picture(3)));
    // The tab-separated fields are host, subdomains, path, HTTPS only, expiry, name and value.
    // Each row tries one rule: a_path fits, a_other has another path, a_secure needs HTTPS, a_http
    // must not be taken for a comment because of its #, b_root belongs to the host redirected to,
    // and c_none to a host that is not asked at all.
    const QByteArray cookies = "# Netscape HTTP Cookie File\n"
                               "127.0.0.2\tFALSE\t/s\tFALSE\t0\ta_path\tv1\n"
                               "127.0.0.2\tFALSE\t/jinde\tFALSE\t4102444800\ta_other\tv2\n"
                               "127.0.0.2\tFALSE\t/\tTRUE\t4102444800\ta_secure\tv3\n"
                               "#HttpOnly_127.0.0.2\tFALSE\t/\tFALSE\t4102444800\ta_http\tv4\n"
                               "127.0.0.1\tFALSE\t/r\tFALSE\t0\tb_root\tv5\n"
                               "127.0.0.3\tFALSE\t/\tFALSE\t0\tc_none\tv6\n";
    const QString file = dir->filePath("cookies.txt");
    write_file(file, cookies);
    setting("cookies_file", file);
    setting("parallel", 2);
    run(other->url("/s/i1.jpg"), other->url("/s/i3.jpg"));
    QCOMPARE(texts(), QStringList{kDone});

    for (const auto& r : other->log()) {
        const auto values = r.values("cookie");
        // Both cookies that fit must share a single Cookie header. Their order in it is left open.
        QCOMPARE(values.size(), size_t(1));
        const std::string& c = values[0];
        QVERIFY2(contains(c, "a_path=v1") && contains(c, "a_http=v4"), c.c_str());
        QVERIFY2(!contains(c, "a_other") && !contains(c, "a_secure") && !contains(c, "b_root")
                     && !contains(c, "c_none"),
                 c.c_str());
    }
    // The redirected third image counts here too; its second request is in the log of the other
    // server.
    QCOMPARE(other->log().size(), size_t(3));
    // The redirect's host gets its own cookie and no other.
    QCOMPARE(sent(server->log(), "/r/i3.jpg", "cookie"), QStringList{"b_root=v5"});
    QCOMPARE(read_file(file), cookies);   // never written
}

void TestServerSettings::cookiesTheServerSetsLastForTheJob()
{
    // The first reply replaces `sess` from the file and adds `extra`, which the file does not
    // have.
    Reply first = Reply::with(picture(1));
    first.headers.emplace_back("Set-Cookie", "sess=new; Path=/");
    first.headers.emplace_back("Set-Cookie", "extra=1; Path=/");
    server->route("/c/i1.jpg", first);
    serveSeries(*server, "/c/i", 2, 3);
    const QByteArray cookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsess\told\n";
    const QString file = dir->filePath("cookies.txt");
    write_file(file, cookies);
    setting("cookies_file", file);

    // One job would not tell whether cookies outlive it. The second one shows it: had the first
    // job's been kept, its first request would carry sess=new.
    for (int job = 1; job <= 2; ++job) {
        run(server->url("/c/i1.jpg"), server->url("/c/i3.jpg"));
        QCOMPARE(texts(), QStringList{kDone});
        // Each job starts from the file: what a server set went with its job.
        QCOMPARE(sent(server->log(), "/c/i1.jpg", "cookie").last(), QString("sess=old"));
        for (const char* later : {"/c/i2.jpg", "/c/i3.jpg"}) {
            const QString c = sent(server->log(), later, "cookie").last();
            QVERIFY2(c.contains("sess=new") && c.contains("extra=1") && !c.contains("old"), qPrintable(c));
        }
    }
    QCOMPARE(read_file(file), cookies);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 4);   // three images and the cookies
}

void TestServerSettings::secureCookieOverHttps()
{
    TestServer tls(true);
    serveSeries(tls, "/t/i", 1, 3);
    // Marked for HTTPS only, like a_secure in the plain HTTP test, but here it has to be sent.
    const QByteArray cookies = "127.0.0.1\tFALSE\t/\tTRUE\t0\tlogin\t" + QByteArray(kSecret.c_str()) + "\n";
    const QString file = dir->filePath("cookies.txt");
    write_file(file, cookies);
    setting("cookies_file", file);
    setting("parallel", 2);
    // Makes the test server's certificate acceptable to the client; transfers to it would
    // otherwise fail the check of the certificate.
    w->HTTPGet1->CAFile = TestServer::certificateFile();
    run(tls.url("/t/i1.jpg"), tls.url("/t/i3.jpg"));
    QCOMPARE(texts(), QStringList{kDone});
    QCOMPARE(tls.log().size(), size_t(3));
    for (const auto& r : tls.log())
        QCOMPARE(r.values("cookie"), std::vector<std::string>{"login=" + kSecret});
    // The job's own handles still reuse the kept connections.
    QVERIFY(tls.connectionCount() <= 2);
}

void TestServerSettings::cookiesFileThatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no file at all
    QTest::addColumn<QString>("where");
    // The third line has spaces where the format wants tabs. The comment on the first line counts
    // as a line, so the message must say 3 and not 2.
    QTest::newRow("a broken third line") << QByteArray("# cookies\n127.0.0.1\tFALSE\t/\tFALSE\t0\tok\t1\n"
                                                       "127.0.0.1 FALSE / FALSE 0 sid " + QByteArray(kSecret.c_str()) + "\n")
                                         << ", řádek 3: ";
    QTest::newRow("missing") << QByteArray() << " nelze přečíst";
}

void TestServerSettings::cookiesFileThatCannotBeUsed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, where);
    serveSeries(*server, "/b/i", 1, 2);
    const QString file = dir->filePath("cookies.txt");
    if (!content.isEmpty())
        write_file(file, content);
    setting("cookies_file", file);
    run(server->url("/b/i1.jpg"), server->url("/b/i2.jpg"));
    QCOMPARE(boxes.size(), 1);
    // `where` continues straight after the file's name, so the start of the message is checked as
    // one piece: what is wrong, in which file and at which line.
    QVERIFY2(boxes[0].text.startsWith("Soubor cookies " + file + where), qPrintable(boxes[0].text));
    QVERIFY(!boxes[0].text.contains(QString::fromStdString(kSecret)));
    // Time for a request sent by mistake to reach the server, without which the empty log would
    // prove little. The same wait is used for the refused settings further down.
    QTest::qWait(50);
    QVERIFY(server->log().empty());
    // A refused start has to leave the window as if no job had begun, with the address open to
    // editing and the button offering the download again.
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));

    // Mended, the next Start reads it again.
    write_file(file, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t" + QByteArray(kSecret.c_str()) + "\n");
    run(server->url("/b/i1.jpg"), server->url("/b/i2.jpg"));
    QCOMPARE(texts(), QStringList{kDone});
    QCOMPARE(sent(server->log(), "/b/i2.jpg", "cookie"), QStringList{QString::fromStdString("sid=" + kSecret)});
}

void TestServerSettings::extraHeadersAndRedirects()
{
    // Three ways to an image: directly, by a redirect within the same host and by a redirect to
    // another host.
    serveSeries(*server, "/h/i", 1, 1);
    server->route("/h/i2.jpg", redirect(server->url("/jinam/i2.jpg")));
    server->route("/jinam/i2.jpg", Reply::with(picture(2)));
    server->route("/h/i3.jpg", redirect(other->url("/r/i3.jpg")));
    other->route("/r/i3.jpg", Reply::with(picture(3)));
    // One header to a line. The blank line is to be skipped, and X-Empty, with nothing after its
    // colon, is to be sent with an empty value and not left out.
    setting("headers", QString::fromStdString("X-Token: abc\nAuthorization: Bearer " + kSecret
                                              + "\nCookie: c=1\n\nAccept: image/webp\nX-Empty:"));
    run(server->url("/h/i1.jpg"), server->url("/h/i3.jpg"));
    QCOMPARE(texts(), QStringList{kDone});

    // Every request to the first host, redirected there or not, has them all.
    QCOMPARE(server->log().size(), size_t(4));
    // The four are i1, i2, the redirected /jinam/i2.jpg and i3, which is sent on to the other
    // host.
    for (const auto& r : server->log()) {
        QCOMPARE(r.values("x-token"), std::vector<std::string>{"abc"});
        QCOMPARE(r.values("authorization"), std::vector<std::string>{"Bearer " + kSecret});
        QCOMPARE(r.values("cookie"), std::vector<std::string>{"c=1"});
        QCOMPARE(r.values("accept"), std::vector<std::string>{"image/webp"});   // replaces ours
        QVERIFY(r.values("accept-encoding").empty());   // but not the rest of ours
        QCOMPARE(r.values("x-empty"), std::vector<std::string>{""});
    }
    // The other host gets the harmless ones only, as curl does.
    QCOMPARE(other->log().size(), size_t(1));
    const ReceivedRequest& r = other->log()[0];
    QCOMPARE(r.values("x-token"), std::vector<std::string>{"abc"});
    QCOMPARE(r.values("accept"), std::vector<std::string>{"image/webp"});
    // Authorization and Cookie were meant for the host the user named, so they must not follow a
    // redirect to a different one.
    QVERIFY(r.values("authorization").empty());
    QVERIFY(r.values("cookie").empty());

    // Without them the next job asks as before.
    setting("headers", "");
    // The last address is made from the first by changing i1 to i2, so this job asks for two
    // images and stays on the first host.
    run(server->url("/h/i1.jpg"), server->url("/h/i1.jpg").replace("i1", "i2"));
    QCOMPARE(texts(), QStringList{kDone});
    const ReceivedRequest& plain = server->log().back();
    QVERIFY(plain.values("x-token").empty() && plain.values("authorization").empty());
    // With the user's Accept gone, the program's own value is back.
    QCOMPARE(plain.values("accept"), std::vector<std::string>{"*/*"});
}

void TestServerSettings::handEditedSettingsRefusedAtStart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("header line without a colon")
        << "headers" << QString::fromStdString("X-A: 1\nBearer " + kSecret) << "Další hlavičky, řádek 2: ";
    // Sent as it stands, the line break would end the User-Agent line and make X-B a header of its
    // own.
    QTest::newRow("agent over two lines") << "user_agent" << QString::fromStdString("Pixlovec\r\nX-B: " + kSecret)
                                          << "Identifikace programu (User-Agent) obsahuje řídicí znak";
}

void TestServerSettings::handEditedSettingsRefusedAtStart()
{
    // A hand-edited settings file may hold what the dialog refuses.
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    serveSeries(*server, "/r/i", 1, 2);
    setting(key, value);
    // The wait in run() is for any box, so it ends with the refusal here just as it does with the
    // final message elsewhere.
    run(server->url("/r/i1.jpg"), server->url("/r/i2.jpg"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(message), qPrintable(boxes[0].text));
    // The message may name the setting and the line but must not quote what they hold.
    QVERIFY(!boxes[0].text.contains(QString::fromStdString(kSecret)));
    QTest::qWait(50);
    QVERIFY(server->log().empty());
    QVERIFY(w->adresa1->isEnabled());
}

void TestServerSettings::pauseBetweenImages_data()
{
    QTest::addColumn<int>("parallel");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once, each slot waits") << 2;
}

void TestServerSettings::pauseBetweenImages()
{
    QFETCH(int, parallel);
    serveSeries(*server, "/p/i", 1, 4);
    // With both ends equal the pause is fixed at 0.3 s, so there is an exact value to compare the
    // gaps with.
    setting("pause_min", 0.3);
    setting("pause_max", 0.3);
    setting("parallel", parallel);
    run(server->url("/p/i1.jpg"), server->url("/p/i4.jpg"));
    QCOMPARE(texts(), QStringList{kDone});
    const auto log = server->log();
    QCOMPARE(log.size(), size_t(4));
    // A lower bound only: a slow machine makes the gaps longer, never shorter.
    // (A timer may round its interval down by a millisecond.)
    const auto gap = milliseconds(299);
    // Of any parallel + 1 requests in a row, two must come from the same slot and so lie at least
    // one pause apart. With two slots, request 3 is compared with 1 and 4 with 2; neighbours may
    // come close together and are not compared.
    for (size_t i = size_t(parallel); i < log.size(); ++i)
        QVERIFY2(log[i].at - log[i - size_t(parallel)].at >= gap,
                 qPrintable(QString("request %1: %2 ms after request %3")
                                .arg(i + 1)
                                .arg(duration_cast<milliseconds>(log[i].at - log[i - size_t(parallel)].at).count())
                                .arg(i + 1 - parallel)));
}

void TestServerSettings::stopEndsThePause()
{
    serveSeries(*server, "/z/i", 1, 3);
    // Far longer than any wait in this test, so it can pass only if Stop cuts the pause short.
    setting("pause_min", 600);
    setting("pause_max", 600);
    run(server->url("/z/i1.jpg"), server->url("/z/i3.jpg"), false);
    // Row 2 shows this text once the first image is done and the pause before the second has
    // begun. Pressing Stop earlier would test a running transfer and not the pause.
    QTRY_COMPARE_WITH_TIMEOUT(w->vypis_cell(2, 1), QString("Čeká se"), 10000);
    QCOMPARE(w->vypis_cell(1, 1), QString("Stažen"));
    pressStop();   // Stop
    // Compared at once, without waiting: the row, the address field and the button must have
    // changed by the time pressStop() returns. A stopped job also shows no final box.
    QCOMPARE(w->vypis_cell(2, 1), QString("Zastaveno"));
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    QVERIFY(boxes.isEmpty());
    QCOMPARE(server->log().size(), size_t(1));

    // The next job, without the pause, runs at once to its end.
    setting("pause_min", 0);
    setting("pause_max", 0);
    run(server->url("/z/i1.jpg"), server->url("/z/i3.jpg"));
    QCOMPARE(texts(), QStringList{kDone});
    // One request from the stopped job and three from this one: the image already downloaded is
    // asked for again.
    QCOMPARE(server->log().size(), size_t(4));
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(w->vypis_cell(row, 1), QString("Stažen"));
}

void TestServerSettings::connectionsPerServer()
{
    // Five at once over HTTP/1.1, the first five replies held until released:
    // the server sees how many connections the job opens while they wait.
    for (const int limit : {2, 0, 1}) {
        // A new server for each limit, so that its log and its counts of connections start from
        // nothing.
        server = std::make_unique<TestServer>();
        for (int i = 1; i <= 10; ++i)
            server->route(QString("/n/i%1.jpg").arg(i),
                          Reply::with(picture(i), i <= 5 ? Reply::Fault::Hold : Reply::Fault::None, 100));
        setting("parallel", 5);
        setting("max_per_server", limit);
        run(server->url("/n/i1.jpg"), server->url("/n/i10.jpg"), false);
        // A limit of 0 means none, so all five slots get a connection. With 2 or 1 the other slots
        // have to wait, and as the first replies are held, no further request can arrive.
        const size_t waiting = limit == 0 ? 5 : size_t(limit);
        // This passes as soon as the number is reached and would miss a connection opened a moment
        // later; the highest number open at once, compared after the job, catches that.
        QTRY_COMPARE_WITH_TIMEOUT(server->log().size(), waiting, 10000);
        server->releaseStalls();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 20000);
        QCOMPARE(texts(), QStringList{kDone});
        QCOMPARE(server->log().size(), size_t(10));
        if (limit == 0) {
            QCOMPARE(server->maxOpenConnections(), 5);
        } else {
            // The held ones' connections carry the rest.
            QCOMPARE(server->connectionCount(), limit);
            QCOMPARE(server->maxOpenConnections(), limit);
        }
    }
}

void TestServerSettings::waitingForAConnectionIsNotAStall()
{
    // One connection for two slots: the second image waits for the first,
    // which the rate limit keeps arriving for longer than the stall timeout.
    server->route("/w/i1.jpg", Reply::with(QByteArray(1500000, '\x01')));
    server->route("/w/i2.jpg", Reply::with(picture(2)));
    setting("parallel", 2);
    setting("max_per_server", 1);
    setting("max_speed", 1024);
    // Without retries, a second image wrongly taken for stalled would fail the job and could not
    // be rescued by another attempt.
    setting("retries", 0);
    // No data comes for the second image while the first holds the single connection, and that
    // time must not count towards this limit.
    w->HTTPGet1->StallTimeoutMs = 1500;
    run(server->url("/w/i1.jpg"), server->url("/w/i2.jpg"));
    QCOMPARE(boxes.size(), 2);   // the first file is no picture to preview
    QCOMPARE(boxes[0].text, kDone);
    // One request for each image, so neither was broken off and asked for again.
    QCOMPARE(server->log().size(), size_t(2));
    QCOMPARE(server->connectionCount(), 1);
    // The slow image arrived whole: the size is that of the body served above.
    QCOMPARE(QFileInfo(dir->filePath("x1.jpg")).size(), 1500000);
}

QTEST_MAIN(TestServerSettings)
#include "tst_server_settings.moc"
