// The rules for what the user adds to requests: extra header lines and a
// cookies.txt (their values may be session tokens: no message repeats one);
// and when the next image of a series is asked for.

#include "job/hlavicky.h"
#include "net/cookies_file.h"
#include "net/early_request.h"
#include "net/host_health.h"

#include "fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds header text, agent strings, cookies files and transfer figures to the functions under test
// and compares what comes back. QtTest runs a slot that has a _data twin once per row of that
// twin, and the slot fetches its columns by name. Many of the refused inputs carry kSecret, and
// the tests then search the message for it, so a message that quotes the offending line fails. The
// pacing and host tests pass in fixed figures and a fixed time, so their results do not depend on
// how fast the machine is.
const QString kSecret = "tajne-123";

} // namespace

class TestRequestRules : public QObject {
    Q_OBJECT
private slots:
    void headerLines_data();
    void headerLines();
    void refusedHeaderLines_data();
    void refusedHeaderLines();
    void agentOnOneLine();
    void cookiesFiles_data();
    void cookiesFiles();
    void cookiesFileThatCannotBeRead();
    void nextImageDue_data();
    void nextImageDue();
    void hostHealth_data();
    void hostHealth();

private:
    // Lives as long as the test object, so the cookies tests share one folder, and it is deleted
    // with the object. Files written here need names that differ between rows.
    QTemporaryDir dir;
};

// Expected lists hold the lines as they go to libcurl: blank lines dropped, spaces around name and
// value removed, one space after the colon.
void TestRequestRules::headerLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("forCurl");
    QTest::newRow("none") << "" << QStringList{};
    QTest::newRow("blank lines only") << "\n  \n\t\n" << QStringList{};
    QTest::newRow("two, blank lines and spaces around")
        << "  X-Token:   abc  \n\nAuthorization: Bearer " + kSecret + "\r\n"
        << QStringList{"X-Token: abc", "Authorization: Bearer " + kSecret};
    QTest::newRow("colon in the value") << "Cookie: a=1; b=http://x:80/" << QStringList{"Cookie: a=1; b=http://x:80/"};
    QTest::newRow("every token character") << "A1!#$%&'*+-.^_`|~z: v" << QStringList{"A1!#$%&'*+-.^_`|~z: v"};
    // libcurl would take "Name:" for "leave that header out".
    QTest::newRow("empty value is sent empty") << "X-Empty:" << QStringList{"X-Empty;"};
    QTest::newRow("a tab and non-ASCII in the value") << "X-Jmeno: Jiří\tNovák" << QStringList{"X-Jmeno: Jiří\tNovák"};
}

void TestRequestRules::headerLines()
{
    QFETCH(QString, text);
    const RozlozeneHlavicky r = rozloz_hlavicky(text);
    QVERIFY(!r.chyba);
    // Runs the parsed headers through the second step too, so a row covers both parsing and the
    // conversion for libcurl.
    QTEST(hlavicky_pro_curl(r.hlavicky), "forCurl");
}

// The line column counts from 1 and includes blank lines, so that the number matches what the user
// sees in the edit field.
void TestRequestRules::refusedHeaderLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    // The second line is nothing but the secret, so a message that quoted the faulty line would be
    // caught.
    QTest::newRow("no colon") << "X-A: 1\n" + kSecret << 2 << "chybí dvojtečka";
    QTest::newRow("no colon after blank lines") << "\n\nX-A: 1\n\nBearer " + kSecret << 5 << "chybí dvojtečka";
    QTest::newRow("space in the name") << "X A: " + kSecret << 1 << "název hlavičky";
    QTest::newRow("empty name") << ": " + kSecret << 1 << "název hlavičky";
    QTest::newRow("non-ASCII name") << "X-Č: " + kSecret << 1 << "název hlavičky";
    // Typed in lower case but reported as "Host": the name is matched without regard to case, and
    // the message uses the usual spelling. The search for the reason is case sensitive, so an echo
    // of "host" would fail.
    QTest::newRow("Host") << "X-A: 1\nhost: example.com" << 2 << "Host";
    QTest::newRow("Content-Length") << "Content-Length: 5" << 1 << "Content-Length";
    QTest::newRow("Transfer-Encoding") << "TRANSFER-ENCODING: chunked" << 1 << "Transfer-Encoding";
    QTest::newRow("Connection") << "Connection: close" << 1 << "Connection";
    QTest::newRow("control character in the value") << "X-A: " + kSecret + QChar(0x7f) << 1 << "řídicí znak";
}

void TestRequestRules::refusedHeaderLines()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const RozlozeneHlavicky r = rozloz_hlavicky(text);
    QVERIFY(r.chyba);
    QVERIFY(r.hlavicky.isEmpty());
    QVERIFY2(r.chyba->startsWith(QString("Další hlavičky, řádek %1: ").arg(line)), qPrintable(*r.chyba));
    QVERIFY2(r.chyba->contains(reason), qPrintable(*r.chyba));
    QVERIFY2(!r.chyba->contains(kSecret), qPrintable(*r.chyba));
}

// An empty agent is accepted. A line break in it would end the header and let the rest, here
// "X-Injected: …", go out as a header of its own, so it must be refused.
void TestRequestRules::agentOnOneLine()
{
    QVERIFY(!chyba_agenta(""));
    QVERIFY(!chyba_agenta("Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0"));
    const auto chyba = chyba_agenta("Pixlovec\r\nX-Injected: " + kSecret);
    QVERIFY(chyba);
    QVERIFY(chyba->startsWith("Identifikace programu (User-Agent)"));
    QVERIFY(!chyba->contains(kSecret));
}

void TestRequestRules::cookiesFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");   // 0: accepted
    QTest::addColumn<QString>("reason");
    const QByteArray s = kSecret.toUtf8();
    // Six lines: two comments, a blank one and three cookies. The rows that append to it rely on
    // that count. The last cookie also covers flags in lower case, a negative expiry and an empty
    // value.
    const QByteArray good = "# Netscape HTTP Cookie File\n"
                            "# https://curl.se/docs/http-cookies.html\n"
                            "\n"
                            ".galerie.cz\tTRUE\t/\tFALSE\t4102444800\tsid\t" + s + "\n"
                            "#HttpOnly_galerie.cz\tFALSE\t/alba\tTRUE\t0\tlogin\t" + s + "\n"
                            "127.0.0.2\tfalse\t/\ttrue\t-1\tprazdna\t\n";
    QTest::newRow("comments, HttpOnly, an empty value") << good << 0 << "";
    QTest::newRow("empty file") << QByteArray() << 0 << "";
    // The replacement works in place, hence the copy of the constant.
    QTest::newRow("Windows line ends") << QByteArray(good).replace("\n", "\r\n") << 0 << "";
    // Six fields and no tab after the name: a missing value is accepted just like an empty one.
    QTest::newRow("value left out") << QByteArray("x.cz\tFALSE\t/\tFALSE\t0\tname") << 0 << "";
    QTest::newRow("spaces for tabs") << good + "x.cz FALSE / FALSE 0 sid " + s + "\n" << 7 << "sedm polí";
    QTest::newRow("a field too many") << "x.cz\tFALSE\t/\tFALSE\t0\tsid\t" + s + "\textra\n" << 1 << "sedm polí";
    QTest::newRow("no domain") << "\n\tFALSE\t/\tFALSE\t0\tsid\t" + s << 2 << "doména";
    QTest::newRow("subdomain flag") << "x.cz\tyes\t/\tFALSE\t0\tsid\t" + s << 1 << "TRUE nebo FALSE";
    QTest::newRow("path without slash") << "x.cz\tFALSE\talba\tFALSE\t0\tsid\t" + s << 1 << "lomítkem";
    QTest::newRow("secure flag") << "x.cz\tFALSE\t/\t1\t0\tsid\t" + s << 1 << "TRUE nebo FALSE";
    QTest::newRow("expiry not a number") << "x.cz\tFALSE\t/\tFALSE\tzítra\tsid\t" + s << 1 << "celé číslo";
    QTest::newRow("no name") << "x.cz\tFALSE\t/\tFALSE\t0\t\t" + s << 1 << "název";
    QTest::newRow("a broken line after good ones") << good + good + "x.cz\tFALSE\n" << 13 << "sedm polí";
}

void TestRequestRules::cookiesFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(QString, reason);
    // The row's name goes into the file name, so no row reads a file left by another.
    const QString path = dir.filePath(QString("cookies-%1.txt").arg(QTest::currentDataTag()));
    write_file(path, content);
    const auto chyba = check_cookies_file(path);
    if (line == 0) {
        // value_or supplies a text for the passing case, in which there is no message to
        // dereference.
        QVERIFY2(!chyba, qPrintable(chyba.value_or(QString())));
        return;
    }
    QVERIFY(chyba);
    QVERIFY2(chyba->startsWith(QString("Soubor cookies %1, řádek %2: ").arg(path).arg(line)), qPrintable(*chyba));
    QVERIFY2(chyba->contains(reason), qPrintable(*chyba));
    QVERIFY2(!chyba->contains(kSecret), qPrintable(*chyba));
}

// With no line to blame, the message names only the path. A folder must give an error too, not
// pass as an empty file.
void TestRequestRules::cookiesFileThatCannotBeRead()
{
    const QString missing = dir.filePath("není.txt");
    const auto chyba = check_cookies_file(missing);
    QVERIFY(chyba);
    QVERIFY2(chyba->startsWith(QString("Soubor cookies %1 nelze přečíst").arg(missing)), qPrintable(*chyba));
    QVERIFY(check_cookies_file(dir.path()));   // a folder
}

// Lets QtTest keep PaceFigures in a table column. It has to stand at file scope, ahead of the
// addColumn that uses the type.
Q_DECLARE_METATYPE(PaceFigures)

void TestRequestRules::nextImageDue_data()
{
    QTest::addColumn<PaceFigures>("figures");
    QTest::addColumn<bool>("due");
    // An HTTP/1.1 picture of 100 kB, half of it in, 1 ms round trip.
    PaceFigures half;
    // The base state for the rows below, which change only what they are about.
    half.requestSent = half.gotHeader = half.success = half.accepted = half.knownLength = true;
    half.length = 100000;
    half.wire = 50000;
    half.roundTripUs = 1000;
    // Takes the figures by value, so a row's change never reaches half or the other rows.
    auto with = [](PaceFigures f, auto change) {
        change(f);
        return f;
    };
    // Round trip first, then the time of the body, both in microseconds: 200 is under 1000, 5000
    // is over it.
    const Pace quick{1000, 200};   // the last body took less than its round trip
    const Pace slow{1000, 5000};

    // A quick last image alone is not enough while the request is still unsent.
    QTest::newRow("before the request is out") << with(PaceFigures{}, [&](auto& f) { f.last = quick; }) << false;
    QTest::newRow("request out, last body quicker than its round trip")
        << with(PaceFigures{}, [&](auto& f) { f.requestSent = true; f.last = quick; }) << true;
    QTest::newRow("request out, last body slower than its round trip")
        << with(PaceFigures{}, [&](auto& f) { f.requestSent = true; f.last = slow; }) << false;
    // There is no earlier body to judge by, so the next image has to wait.
    QTest::newRow("request out, first image of the series")
        << with(PaceFigures{}, [&](auto& f) { f.requestSent = true; }) << false;
    QTest::newRow("rest takes longer than a round trip")
        << with(half, [](auto& f) { f.sinceFirstByteUs = 10000; }) << false;   // 50 kB in 10 ms: 10 ms more
    QTest::newRow("rest takes less than a round trip")
        << with(half, [](auto& f) { f.sinceFirstByteUs = 500; }) << true;      // 50 kB in 0.5 ms
    QTest::newRow("all came at once") << with(half, [](auto& f) { f.wire = f.length; }) << true;
    // No byte has arrived, so there is no speed from which to estimate the rest.
    QTest::newRow("no body byte yet") << with(half, [](auto& f) { f.wire = 0; }) << false;
    // The whole body is in, yet the answer stays no: without success the next image is not asked
    // for early. The refused body below is treated the same way.
    QTest::newRow("error page or redirect") << with(half, [](auto& f) { f.success = false; f.wire = f.length; }) << false;
    // 50 kB in 1 µs would pass any speed test, so only the unknown length can hold this one back.
    QTest::newRow("length unknown (chunked)")
        << with(half, [](auto& f) { f.knownLength = false; f.sinceFirstByteUs = 1; }) << false;
    QTest::newRow("body refused") << with(half, [](auto& f) { f.accepted = false; f.wire = f.length; }) << false;
    // Over HTTP/2 the headers are enough: neither a body byte nor a known length is required.
    QTest::newRow("HTTP/2, headers in")
        << with(half, [](auto& f) { f.http2 = true; f.wire = 0; f.knownLength = false; }) << true;
    QTest::newRow("HTTP/2, a web page") << with(half, [](auto& f) { f.http2 = true; f.page = true; }) << false;
    QTest::newRow("HTTP/2, an error status") << with(half, [](auto& f) { f.http2 = true; f.success = false; }) << false;
}

void TestRequestRules::nextImageDue()
{
    QFETCH(PaceFigures, figures);
    QTEST(next_due(figures), "due");
}

// Creates a QCoreApplication without any GUI. The generated main needs only the class declaration,
// so slots may be defined below it.
QTEST_GUILESS_MAIN(TestRequestRules)
void TestRequestRules::hostHealth_data()
{
    // Attempts to one host, each "u" (reached no server), "r" (reached), or
    // "STATUS/SECONDS" (reached, answered with a Retry-After); then whether
    // it is down and how long after the last attempt it is paused (ms, -1: not).
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("pausedMs");

    QTest::newRow("nothing yet") << "" << false << -1;
    QTest::newRow("one refusal") << "u" << false << -1;
    QTest::newRow("two in a row") << "u u" << true << -1;
    QTest::newRow("a reply between") << "u r u" << false << -1;
    QTest::newRow("a reply, then two") << "r u u" << true << -1;
    // A 500 still proves that the server was reached, so it breaks the run of failures and the
    // host is not down.
    QTest::newRow("an error status is a reply") << "u 500/0 u" << false << -1;
    QTest::newRow("429 pauses the host") << "429/5" << false << 5000;
    QTest::newRow("503 pauses the host") << "r 503/2" << false << 2000;
    // 3600 s would be 3,600,000 ms; the limit of 60000 that the test passes in cuts it down.
    QTest::newRow("a pause is capped") << "503/3600" << false << 60000;
    // The later 1 s must not shorten the 30 s already in force.
    QTest::newRow("a longer pause stands") << "429/30 429/1" << false << 30000;
    QTest::newRow("404 with Retry-After is no pause") << "404/5" << false << -1;
}

void TestRequestRules::hostHealth()
{
    QFETCH(QString, attempts);
    QFETCH(bool, down);
    QFETCH(int, pausedMs);
    // Taken once and used for each attempt and query, so the pauses come out exact to the
    // millisecond.
    const auto now = HostHealth::Clock::now();
    HostHealth h;
    // Skipping empty parts makes the empty text zero attempts. Otherwise it would yield one empty
    // part, which would count as a reached server.
    for (const QString& a : attempts.split(' ', Qt::SkipEmptyParts)) {
        HostAttempt attempt;
        attempt.reached = a != "u";
        if (a.contains('/')) {
            attempt.status = a.section('/', 0, 0).toLong();
            attempt.retryAfterMs = a.section('/', 1).toLongLong() * 1000;
        }
        // The state is passed in and a new one returned, so the attempts build on one another in
        // the order of the text.
        h = after_attempt(h, attempt, now, 60000);
    }
    QCOMPARE(host_down(h), down);
    const auto paused = host_paused(h, now);
    QCOMPARE(paused ? int(std::chrono::duration_cast<std::chrono::milliseconds>(*paused - now).count()) : -1, pausedMs);
    // One millisecond past the limit no row may still be paused, which also shows that a pause
    // runs out by itself.
    QVERIFY(!host_paused(h, now + std::chrono::milliseconds(60001)));
}

#include "tst_request_rules.moc"
