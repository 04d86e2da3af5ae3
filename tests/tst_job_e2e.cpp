// Whole jobs through the real window, fetcher and a loopback server.

#include "app/message_box.h"
#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"
#include "app/prubeh_widget.h"

#include "net/http_get.h"
#include "net/http_get_thread.h"

#include "fixtures.h"
#include "test_server.h"
#include "window_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>

// Lets QFETCH carry a whole server reply in a column of test data.
Q_DECLARE_METATYPE(Reply)

namespace {

// The tests compare complete message texts. A failed job's box is this sentence, a line break and
// the reason, so kFailed is used as a prefix and kDone mostly on its own.
const QString kDone = "Všechny obrázky byly staženy.";
const QString kFailed = "Při stahování nastala chyba.";

// Width and hue both depend on i, so the pictures of a series differ from each other: picture(3)
// is 43 pixels wide with hue 111. Equal bodies would be taken for placeholder images and would not
// be saved.
QByteArray picture(int i)
{
    return make_jpeg(QSize(40 + i, 30), QColor::fromHsv((i * 37) % 360, 200, 200));
}

} // namespace

// QObject has to be the first base, as moc requires. init() and cleanup() run around each data
// row, so every row gets a fresh window, and jobs share a window only within one test body.
class TestJobE2E : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void series_data();
    void series();
    void validationRequestsNothing_data();
    void validationRequestsNothing();
    void stop_data();
    void stop();
    void failingImageEndsTheJob_data();
    void failingImageEndsTheJob();
    void unreachableServersSayWhy();
    void parallelFailureKeepsWhatCameBefore();
    void skipPastAGap();
    void startPreviewsNothing();
    void parallelProgressIsTheJobs();
    void keptConnectionsAreNotDropped();
    void fieldsOfTheLastJobAreRemembered();
    void webPageInPlaceOfAnImage_data();
    void webPageInPlaceOfAnImage();
    void contentDecidesWhatIsKept_data();
    void contentDecidesWhatIsKept();
    void samePagesDoNotStopTheJob();
    void samePagesAreSavedWithPlaceholdersOff();
    void sharedPlaceholderAtTheEnd_data();
    void sharedPlaceholderAtTheEnd();
    void nextImageIsAskedForBeforeTheLastByte_data();
    void nextImageIsAskedForBeforeTheLastByte();
    void requestAheadGoesWithStopAndFailure_data();
    void requestAheadGoesWithStopAndFailure();
    void neverMoreThanOneImageAhead_data();
    void neverMoreThanOneImageAhead();
    void paceOfTheImageBeforeCarriesOn();
    void transientFailuresAreTriedAgain();
    void startAfterStopThatFailsValidation();
    void staleTemporaryFilesGoWhenAJobStarts();
    void longNames_data();
    void longNames();
    void pngSeriesIsPreviewed();
    void folderIsCreatedWhenMissing();
    void folderThatCannotBeCreated();
    void closingDuringAJobLeavesNoTemporaryFile();

private:
    // Routes one numbered picture per address on the server and remembers its body in `served`.
    void serveSeries(const QString& prefix, int from, int to, int width, const QString& ext = ".jpg");
    QStringList paths() const;
    QString statusTip(int row) const;
    QString rowCells(int row) const;

    // Expected bodies for comparison with the saved files. Giving a path a new route later does
    // not change the entry here, so after such a change the map still holds the original picture;
    // stop() relies on that to restore it.
    std::map<QString, QByteArray> served;   // path -> body
};

namespace {

// One image at a time, the next asked for early: what the server saw is the
// series from its start, each request at most one place from its own (two
// connections may deliver the two in flight either way round).
bool inSeriesOrder(const QStringList& got, const QStringList& series)
{
    if (got.size() > series.size())
        return false;
    // Sorted copies compare the requests with the beginning of the series as a set that also
    // counts repeats, so a request sent twice or an image left out fails here before the order is
    // looked at.
    QStringList a = got, b = series.mid(0, got.size());
    a.sort();
    b.sort();
    if (a != b)
        return false;
    // The two sets are equal by now, so each request is found in the series and its distance from
    // its own place is meaningful.
    for (int i = 0; i < got.size(); ++i)
        if (std::abs(series.indexOf(got[i]) - i) > 1)
            return false;
    return true;
}

} // namespace

void TestJobE2E::initTestCase()
{
    setUpRig();
}

void TestJobE2E::init()
{
    // Bodies of the previous row must not be compared with files of this one; series() also
    // numbers its pictures by the size of this map.
    served.clear();
    openWindow();
}

void TestJobE2E::cleanup()
{
    closeWindow();
}

// Pads the number with zeros to `width`: 7 at width 3 becomes 007, and at width 1 it stays 7. The
// ends may come in either order.
void TestJobE2E::serveSeries(const QString& prefix, int from, int to, int width, const QString& ext)
{
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
        Reply r;
        // The PNG pictures differ in width, 30 + i, so that they too are distinct files.
        r.body = ext == ".png" ? make_picture("PNG", QSize(30 + i, 20)) : picture(i);
        const QString path = prefix + QString("%1").arg(i, width, 10, QChar('0')) + ext;
        server->route(path, r);
        served[path] = r.body;
    }
}

QString TestJobE2E::statusTip(int row) const
{
    // Rows are counted from 1 in these tests, as in vypis_cell(), while the model counts from 0.
    // Column 1 is the status, whose tool tip carries the reason of a failure.
    return w->vypis->model()->index(row - 1, 1).data(Qt::ToolTipRole).toString();
}

// Used for failure messages only: shows a whole row when a wait for one of its cells runs out.
QString TestJobE2E::rowCells(int row) const
{
    QStringList cells;
    for (int column = 0; column < 5; ++column)
        cells << w->vypis_cell(row, column);
    return cells.join(" / ");
}

QStringList TestJobE2E::paths() const
{
    QStringList p;
    // A recorded request starts with its request line, such as GET /s/img001.jpg HTTP/1.1; the
    // second field between spaces is the path.
    for (const auto& r : server->requests())
        p << QString::fromStdString(r).section(' ', 1, 1);
    return p;
}

void TestJobE2E::series_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<int>("parallel");

    QStringList twelve, twelveNames;
    for (int i = 1; i <= 12; ++i) {
        twelve << QString("/s/img%1.jpg").arg(i, 3, 10, QChar('0'));
        twelveNames << QString("x%1.jpg").arg(i, 3, 10, QChar('0'));
    }
    // The count is checked in its Czech forms: 3 and 4 take "Staženy ... obrázky", 5 and more take
    // "Staženo ... obrázků".
    QTest::newRow("three") << "/s/img001.jpg" << "/s/img003.jpg" << twelve.mid(0, 3) << twelveNames.mid(0, 3)
                           << "Staženy 3 obrázky." << 1;
    QTest::newRow("four") << "/s/img001.jpg" << "/s/img004.jpg" << twelve.mid(0, 4) << twelveNames.mid(0, 4)
                          << "Staženy 4 obrázky." << 1;
    QTest::newRow("five") << "/s/img001.jpg" << "/s/img005.jpg" << twelve.mid(0, 5) << twelveNames.mid(0, 5)
                          << "Staženo 5 obrázků." << 1;
    QTest::newRow("twelve") << "/s/img001.jpg" << "/s/img012.jpg" << twelve << twelveNames << "Staženo 12 obrázků." << 1;

    // The address numbers go down from 120 to 100, 21 images, but the saved files are counted
    // upwards from 1: a120.jpg becomes x001.jpg and a100.jpg becomes x021.jpg.
    QStringList down, downNames;
    for (int i = 120; i >= 100; --i)
        down << QString("/d/a%1.jpg").arg(i);
    for (int i = 1; i <= 21; ++i)
        downNames << QString("x%1.jpg").arg(i, 3, 10, QChar('0'));
    // The same series with several transfers at once must give the same files, names and count;
    // what may change is the order of requests.
    QTest::newRow("twelve, three at once") << "/s/img001.jpg" << "/s/img012.jpg" << twelve << twelveNames
                                           << "Staženo 12 obrázků." << 3;
    QTest::newRow("descending") << "/d/a120.jpg" << "/d/a100.jpg" << down << downNames << "Staženo 21 obrázků." << 1;
    QTest::newRow("descending, eight at once") << "/d/a120.jpg" << "/d/a100.jpg" << down << downNames
                                               << "Staženo 21 obrázků." << 8;
    QTest::newRow("whitespace around both") << " \t/w/img1.jpg " << "/w/img3.jpg\n"
                                            << QStringList{"/w/img1.jpg", "/w/img2.jpg", "/w/img3.jpg"}
                                            << twelveNames.mid(0, 3) << "Staženy 3 obrázky." << 1;
    QTest::newRow("a folder per image") << "/f/01/full.jpg" << "/f/03/full.jpg"
                                        << QStringList{"/f/01/full.jpg", "/f/02/full.jpg", "/f/03/full.jpg"}
                                        << twelveNames.mid(0, 3) << "Staženy 3 obrázky." << 2;
    // The number in the folder changes with the name's, not only the last one.
    QTest::newRow("folder and name") << "/n/001/img001.jpg" << "/n/003/img003.jpg"
                                     << QStringList{"/n/001/img001.jpg", "/n/002/img002.jpg", "/n/003/img003.jpg"}
                                     << twelveNames.mid(0, 3) << "Staženy 3 obrázky." << 1;

    // Going from 9 to 10 adds a digit, since nothing is padded. The files are still numbered from
    // x001.jpg, not from 7.
    QTest::newRow("unpadded") << "/u/pic7.jpg" << "/u/pic12.jpg"
                              << QStringList{"/u/pic7.jpg", "/u/pic8.jpg", "/u/pic9.jpg", "/u/pic10.jpg",
                                             "/u/pic11.jpg", "/u/pic12.jpg"}
                              << twelveNames.mid(0, 6) << "Staženo 6 obrázků." << 1;
    // Widths differ: the first address is used as typed, the rest unpadded.
    QTest::newRow("first as typed") << "/t/img01.jpg" << "/t/img003.jpg"
                                    << QStringList{"/t/img01.jpg", "/t/img2.jpg", "/t/img3.jpg"}
                                    << twelveNames.mid(0, 3) << "Staženy 3 obrázky." << 1;
}

void TestJobE2E::series()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, names);
    QFETCH(int, parallel);
    setting("parallel", parallel);
    for (const QString& path : requested) {
        Reply r;
        // The map grows by one with each path, so its size gives every image its own picture.
        r.body = picture(int(served.size()));
        server->route(path, r);
        served[path] = r.body;
    }
    // Whitespace pasted around an address stays around the server's address.
    const auto address = [this](const QString& typed) {
        // Splits the typed text into the blanks before the path, the path and the blanks after it,
        // and puts the server's address in front of the path alone: " \t/w/img1.jpg " keeps its
        // tab in front and its space behind.
        const QString path = typed.trimmed();
        return typed.left(typed.indexOf(path)) + server->url(path) + typed.mid(typed.indexOf(path) + path.size());
    };
    type(address(first), address(last), "x", 3);
    start();
    // Checked without waiting: the address field is locked and the button turned into Stop by the
    // time start() returns.
    QVERIFY(!w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Zastavit stahování"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 20000);
    QCOMPARE(texts(), QStringList{kDone});
    QCOMPARE(boxes[0].caption, QString("Zpráva"));

    // One at a time, the requests must follow the series, give or take one place for the image
    // asked for ahead. With more transfers the order depends on timing, so only the set of
    // requests is compared.
    if (parallel == 1) {
        QVERIFY2(paths().size() == requested.size() && inSeriesOrder(paths(), requested), qPrintable(paths().join(' ')));
    } else {
        QStringList got = paths(), want = requested;
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }
    // The listing has a heading row plus one row per image and does not shrink below 11 rows: 3
    // images give 11, 12 give 13 and 21 give 22.
    QCOMPARE(w->vypis_rows(), std::max(11, int(names.size()) + 1));
    qint64 total = 0;
    for (int i = 0; i < names.size(); ++i) {
        const int row = i + 1;
        const QByteArray body = served[requested[i]];
        // Summed from the bodies the server sent, so the byte count in the final text is checked
        // against real sizes.
        total += body.size();
        QCOMPARE(w->vypis_cell(row, 0), names[i]);
        QCOMPARE(w->vypis_cell(row, 1), QString("Stažen"));
        QCOMPARE(w->vypis_cell(row, 3), QString("100"));
        QCOMPARE(read_file(dir->filePath(names[i])), body);
    }
    QTEST(w->prubeh_stahovani_info2->text(), "countText");
    QCOMPARE(w->prubeh_stahovani_info->text(), "Staženo " + cislo_s_mezerami(total) + " bajtů.");
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    // The result folder is recorded once the job is complete; stop() checks that an interrupted
    // job leaves it empty.
    QCOMPARE(w->stav_stahovani().slozka_vysledku, dir->path());
    QVERIFY(w->nahled->hasPicture());
    // Counting the files as well catches a surplus file that the comparisons by name would miss.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), names.size());
}

void TestJobE2E::validationRequestsNothing_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("message");
    // Each row breaks one condition and expects that condition's own message. The paths get the
    // server's address in the test; in row 6 the number has eleven digits, more than 32 bits can
    // hold.
    QTest::newRow("1") << "" << "" << true << "Nejsou vyplněny obě adresy.";
    QTest::newRow("2") << "/a01.jpg" << "/a01.jpg" << true << "Adresy jsou stejné.";
    QTest::newRow("3") << "/a05.htm" << "/a09.htm" << true << "První adresa není platná.";
    QTest::newRow("4") << "/a01.jpg" << "/a.jpg" << true << "Druhá adresa není platná.";
    QTest::newRow("5") << "/a01.jpg" << "/a09.png" << true << "Přípony souborů jsou rozdílné.";
    QTest::newRow("6") << "/a01.jpg" << "/a99999999999.jpg" << true << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("7") << "/a01.jpg" << "/a09.jpg" << false << "Není zadáno umístění, kam budou obrázky staženy.";
}

void TestJobE2E::validationRequestsNothing()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(bool, folder);
    // An empty value must stay empty. Passed through url() it would become the address of the
    // server and the check for missing addresses would not be met.
    type(a1.isEmpty() ? "" : server->url(a1), a2.isEmpty() ? "" : server->url(a2), "x", 3);
    if (!folder)
        w->kam_ulozit->clear();
    boxes.clear();   // the conversion error of row 6 came while typing
    start();
    QFETCH(QString, message);
    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(boxes[0].caption, QString("Error"));
    QVERIFY(w->adresa1->isEnabled());
    // A request that was wrongly started would need a moment to reach the server, so its list is
    // read after a short wait.
    QTest::qWait(50);
    QVERIFY(server->requests().empty());
}

void TestJobE2E::stop_data()
{
    // Which of the five images is being received when Stop is pressed; its reply is replaced by
    // the one in the next column.
    QTest::addColumn<int>("during");
    QTest::addColumn<Reply>("reply");
    const QByteArray body(200000, 's');
    // The pausing replies send 1000 bytes of 200000 and then wait, so Stop hits a transfer with
    // part of its body already received. The stalled one has not received a byte yet.
    QTest::newRow("second of five, pausing") << 2 << Reply::with(body, Reply::Fault::PauseDuring, 1000);
    QTest::newRow("last of five, pausing") << 5 << Reply::with(body, Reply::Fault::PauseDuring, 1000);
    QTest::newRow("stalled before any byte") << 3 << Reply::with(body, Reply::Fault::StallBefore);
}

void TestJobE2E::stop()
{
    // Stop ends the transfer in flight at once: the older file of that name
    // stays, nothing partial is left, no box appears, and a new job runs at once.
    QFETCH(int, during);
    QFETCH(Reply, reply);
    serveSeries("/p/i", 1, 5, 1);
    // Overrides the route but not `served`, whose original picture is needed again for the second
    // job.
    server->route(QString("/p/i%1.jpg").arg(during), reply);
    const QString target = dir->filePath(QString("x%1.jpg").arg(during));
    write_file(target, "older");
    // One minute, far longer than the test takes, so the held transfer is ended by Stop and not by
    // the stall timeout.
    w->HTTPGet1->StallTimeoutMs = 60000;
    type(server->url("/p/i1.jpg"), server->url("/p/i5.jpg"), "x", 1);
    start();
    // The image after it may have been asked for too, never one further.
    QTRY_VERIFY_WITH_TIMEOUT(int(server->requests().size()) >= during, 10000);
    // Asked for early, an image's row comes only when the one before it is in.
    QTRY_COMPARE_WITH_TIMEOUT(w->vypis_cell(during, 1), QString("Stahuje se"), 10000);
    // The pausing replies must have shown some progress before Stop is pressed. The stalled reply
    // never gets that far, so waiting for it there would time out.
    if (reply.fault == Reply::Fault::PauseDuring)
        QTRY_VERIFY2_WITH_TIMEOUT(!w->vypis_cell(during, 3).isEmpty(),
                                  qPrintable(paths().join(' ') + " | " + rowCells(during)), 10000);
    pressStop();
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    // The window is back to idle as soon as Stop returns; no waiting is allowed for here.
    QCOMPARE(w->vypis_cell(during, 1), QString("Zastaveno"));
    // Removal of the temporary file may lag behind the window, since the transfer ends on its own,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(temp_files(dir->path()).isEmpty(), 2000);
    // Now the server sends what it had held back. The pause after it gives late data the chance to
    // do damage, and the checks below show that it did none.
    server->releaseStalls();
    QTest::qWait(100);
    QVERIFY2(server->requests().size() <= size_t(during + 1), qPrintable(paths().join(' ')));
    QCOMPARE(read_file(target), QByteArray("older"));
    QVERIFY(boxes.isEmpty());
    // The image after the stopped one may have been requested ahead, but it must not have got a
    // row in the listing.
    QCOMPARE(w->vypis_cell(during + 1, 0), QString());
    QVERIFY(w->stav_stahovani().slozka_vysledku.isEmpty());

    // The next job does not wait for anything.
    server->route(QString("/p/i%1.jpg").arg(during), Reply::with(served[QString("/p/i%1.jpg").arg(during)]));
    // The same fields are used again: the older file is now replaced, which shows that the stopped
    // job left nothing locked or half done.
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    QCOMPARE(read_file(target), served[QString("/p/i%1.jpg").arg(during)]);
}

void TestJobE2E::failingImageEndsTheJob_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("reason");
    // The server announces 5000 bytes but drops the connection after 100.
    const Reply reset = Reply::with(QByteArray(5000, 'r'), Reply::Fault::Reset, 100);
    QTest::newRow("connection reset") << reset << "Server spojení přerušil";
    Reply missing;
    missing.status = 404;
    missing.body = "<html>Not Found</html>";
    QTest::newRow("404") << missing << "Server odpověděl 404 (nenalezeno)";
}

void TestJobE2E::failingImageEndsTheJob()
{
    QFETCH(Reply, reply);
    QFETCH(QString, reason);
    // Without retries the first failure is final, so the job ends quickly and the number of
    // requests can be predicted.
    setting("retries", 0);
    serveSeries("/f/i", 1, 5, 1);
    server->route("/f/i3.jpg", reply);
    type(server->url("/f/i1.jpg"), server->url("/f/i5.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kFailed + "\n" + reason});
    QCOMPARE(boxes[0].caption, QString("Chyba"));
    QCOMPARE(w->vypis_cell(2, 1), QString("Stažen"));
    QCOMPARE(w->vypis_cell(3, 1), QString("Nelze stáhnout"));
    QCOMPARE(statusTip(3), reason);
    QCOMPARE(statusTip(2), QString());
    const QStringList series = {"/f/i1.jpg", "/f/i2.jpg", "/f/i3.jpg", "/f/i4.jpg", "/f/i5.jpg"};
    // Three requests are needed to meet the failure. A fourth is allowed because image 4 may have
    // been asked for while image 3 was under way; image 5 is not.
    QVERIFY2(paths().size() >= 3 && paths().size() <= 4 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
    QVERIFY(!QFile::exists(dir->filePath("x3.jpg")));
    QVERIFY(w->adresa1->isEnabled());
    // The folder is read only after the transfers have ended, so that a request ahead that is
    // being cancelled cannot still change it.
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), (QStringList{"x1.jpg", "x2.jpg"}));
}

void TestJobE2E::unreachableServersSayWhy()
{
    // Job after job in one window: nothing listens, then a certificate
    // nobody vouches for; then a good job, whose rows carry no reason.
    setting("retries", 0);
    // A server is started just to obtain an address with a free port and is then destroyed, so a
    // connection to that port is refused.
    auto closed = std::make_unique<TestServer>();
    const QString refused = closed->url("/z/i1.jpg");
    closed.reset();
    // This server speaks TLS with a certificate that the client has no reason to trust. Its images
    // are good, so the certificate is the one thing that can fail.
    TestServer tls(true);
    tls.route("/t/i1.jpg", Reply::with(picture(1)));
    tls.route("/t/i2.jpg", Reply::with(picture(2)));
    const QList<std::pair<QString, QString>> jobs = {
        {refused, "Spojení odmítnuto"},
        {tls.url("/t/i1.jpg"), "Certifikát serveru není důvěryhodný"},
    };
    for (const auto& [first, reason] : jobs) {
        // The boxes of the previous job must go first, or the wait below would be satisfied at
        // once by the old message.
        boxes.clear();
        type(first, QString(first).replace("i1.jpg", "i2.jpg"), "x", 1);
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
        QCOMPARE(texts(), QStringList{kFailed + "\n" + reason});
        QCOMPARE(w->vypis_cell(1, 1), QString("Nelze stáhnout"));
        QCOMPARE(statusTip(1), reason);
    }
    boxes.clear();
    serveSeries("/g/i", 1, 2, 1);
    type(server->url("/g/i1.jpg"), server->url("/g/i2.jpg"), "x", 1);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // Row 1 was marked as failed by both jobs before; the new job must have cleared the tool tip
    // along with the status.
    QCOMPARE(statusTip(1), QString());
}

void TestJobE2E::parallelFailureKeepsWhatCameBefore()
{
    // Three at once, as one at a time would end: image 2 fails; image 1,
    // still arriving, is saved; image 3, after it, is cancelled and an older
    // file of its name stays; nothing after it is asked for.
    serveSeries("/q/i", 1, 9, 1);
    // Images 1 and 3 are held after 100 bytes, so both are certainly still in progress when the
    // 404 for image 2 arrives.
    for (int i : {1, 3})
        server->route(QString("/q/i%1.jpg").arg(i), Reply::with(picture(i), Reply::Fault::PauseDuring, 100));
    served["/q/i1.jpg"] = picture(1);
    Reply missing;
    missing.status = 404;
    server->route("/q/i2.jpg", missing);
    write_file(dir->filePath("x3.jpg"), "older");
    setting("parallel", 3);
    type(server->url("/q/i1.jpg"), server->url("/q/i9.jpg"), "x", 1);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(w->vypis_cell(2, 1), QString("Nelze stáhnout"), 10000);
    // The failure cuts the series at image 2: image 3 after it is cancelled straight away, while
    // image 1 before it may finish.
    QCOMPARE(w->vypis_cell(3, 1), QString("Zastaveno"));
    QCOMPARE(w->vypis_cell(1, 1), QString("Stahuje se"));
    QTest::qWait(50);
    QVERIFY(boxes.isEmpty());   // not while image 1 is arriving
    QVERIFY(!w->adresa1->isEnabled());
    // Lets image 1 complete; with that the last transfer the job waits for is done and the box may
    // appear.
    server->releaseStalls();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kFailed + "\nServer odpověděl 404 (nenalezeno)"});
    QCOMPARE(w->vypis_cell(1, 1), QString("Stažen"));
    QCOMPARE(read_file(dir->filePath("x1.jpg")), served["/q/i1.jpg"]);
    QCOMPARE(w->vypis_cell(4, 0), QString());
    QVERIFY(w->adresa1->isEnabled());
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    QTest::qWait(50);
    // Hidden files are listed too because the temporary files begin with a dot. Image 1 is new,
    // and x3.jpg is the older file that was there before.
    const QStringList left = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.join(","), QString("x1.jpg,x3.jpg"));
    QCOMPARE(read_file(dir->filePath("x3.jpg")), QByteArray("older"));
    // The three transfers filled the three slots, and the failure came before one was free, so
    // image 4 had no chance to be asked for.
    QCOMPARE(server->requestCount("/q/i4.jpg"), 0);
    // The released data of the cancelled image 3 must not lead to a second message.
    QCOMPARE(texts().size(), 1);
}

void TestJobE2E::skipPastAGap()
{
    serveSeries("/k/i", 1, 6, 1);
    Reply missing;
    missing.status = 404;
    server->route("/k/i3.jpg", missing);
    // The job goes on after a failure and reports it at the end. The remaining images keep their
    // places: image 6 is still in row 6 and x3.jpg is simply left out.
    setting("on_error", "skip");
    type(server->url("/k/i1.jpg"), server->url("/k/i6.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{"Staženo 5 obrázků, 1 obrázek se nepodařilo stáhnout.\n"
                                  "x3.jpg: Server odpověděl 404 (nenalezeno)"});
    QCOMPARE(boxes[0].caption, QString("Zpráva"));
    // Failed images are not counted: six were asked for and five are reported as downloaded.
    QCOMPARE(w->prubeh_stahovani_info2->text(), QString("Staženo 5 obrázků."));
    QCOMPARE(w->vypis_cell(3, 1), QString("Nelze stáhnout"));
    QCOMPARE(statusTip(3), QString("Server odpověděl 404 (nenalezeno)"));
    QCOMPARE(w->vypis_cell(6, 1), QString("Stažen"));
    QCOMPARE(server->requestCount("/k/i3.jpg"), 1);   // a 404 is never tried again
    QVERIFY(w->nahled->hasPicture());
}

void TestJobE2E::startPreviewsNothing()
{
    // A job whose pictures cannot be decoded ends with the preview's error
    // (a JPEG's ends in place and no frame between them passes the fetcher's
    // check, which reads only the ends; each its own, or the later ones would
    // be taken for placeholders); the next job's Start must not preview the
    // old row 1 (and wait behind the same error).
    for (int i = 1; i <= 3; ++i)
        server->route(QString("/b/i%1.jpg").arg(i),
                      Reply::with(QByteArray::fromHex("ffd8fffe000461") + char('0' + i) + QByteArray::fromHex("0000ffd9")));
    type(server->url("/b/i1.jpg"), server->url("/b/i3.jpg"), "x", 1);
    start();
    // Two boxes are expected in this order: the job itself succeeds, then the preview fails to
    // decode the picture.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 2, 10000);
    QCOMPARE(boxes[0].text, kDone);
    QVERIFY(boxes[1].text.startsWith("JPEG error"));
    boxes.clear();
    QTemporaryDir other;
    serveSeries("/c/i", 1, 2, 1);
    type(server->url("/c/i1.jpg"), server->url("/c/i2.jpg"), "y", 1);
    // Another folder and another base name separate the second job's files from the undecodable
    // ones.
    w->kam_ulozit->setText(other.path());
    start();
    // Checked right after Start, before any image of the new job can be in: a box here could come
    // only from previewing the old listing.
    QVERIFY(boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
}

void TestJobE2E::parallelProgressIsTheJobs()
{
    // Ten images, five at once: 1 to 3 arrive whole, 4 to 8 stop halfway
    // (9 and 10 wait for a free slot). The bar shows 5.5 of 10 images, not
    // the bytes against the sizes of the images started.
    serveSeries("/v/i", 1, 10, 2);
    // Total size of the three whole images, read from `served`; the later routes for 4 to 10 do
    // not touch those entries.
    qint64 bytes = 0;
    for (int i = 1; i <= 3; ++i)
        bytes += served[QString("/v/i%1.jpg").arg(i, 2, 10, QChar('0'))].size();
    // These bodies have 4000 bytes and stop at 2000. The letter depends on i, so no two are equal
    // and none is taken for a repeated placeholder.
    for (int i = 4; i <= 10; ++i)
        server->route(QString("/v/i%1.jpg").arg(i, 2, 10, QChar('0')),
                      Reply::with(QByteArray(1, '\0') + QByteArray(3999, char('a' + i)), Reply::Fault::PauseDuring, 2000));
    setting("parallel", 5);
    type(server->url("/v/i01.jpg"), server->url("/v/i10.jpg"), "x", 2);
    start();
    // The bar's position as a share, so the test does not depend on the scale the bar uses.
    const auto share = [this] { return double(w->prubeh_stahovani->value()) / double(w->prubeh_stahovani->maximum()); };
    // Three whole images and five halves of ten: (3 + 5 * 0.5) / 10 = 0.55.
    QTRY_COMPARE_WITH_TIMEOUT(share(), 0.55, 10000);
    // The text counts bytes differently from the bar: the whole images plus 2000 from each of the
    // five in progress. The image number counts the finished ones, so it says 3 of 10.
    QCOMPARE(w->prubeh_stahovani_info->text(),
             QString("Stáhnuto %1 bajtů, obrázek 3 z 10").arg(cislo_s_mezerami(bytes + 5 * 2000)));
    QVERIFY(!w->prubeh_stahovani->busy());
    server->releaseStalls();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // At the end the seven held images are in whole, 4000 bytes each, on top of the first three.
    QCOMPARE(w->prubeh_stahovani_info->text(), "Staženo " + cislo_s_mezerami(bytes + 7 * 4000) + " bajtů.");
}

void TestJobE2E::keptConnectionsAreNotDropped()
{
    // Five at once over plain http, a job of small images: the connections
    // opened are the five in use (one more where the server really closed one).
    const int count = 200;
    // Small bodies make the transfers finish quickly, so 200 images over five slots need a
    // connection about 40 times each; one opened per image would show at once.
    serveSeries("/n/i", 1, count, 3);
    setting("parallel", 5);
    type(server->url("/n/i001.jpg"), server->url(QString("/n/i%1.jpg").arg(count)), "x", 3);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 30000);
    QCOMPARE(int(server->requests().size()), count);
    QVERIFY2(server->connectionCount() <= 6, qPrintable(QString::number(server->connectionCount())));

    // The next job finds them still open.
    boxes.clear();
    // The count is cumulative over the life of the server, so the second job is judged by the
    // difference.
    const int before = server->connectionCount();
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 30000);
    QVERIFY2(server->connectionCount() - before <= 1, qPrintable(QString::number(server->connectionCount() - before)));
}

void TestJobE2E::fieldsOfTheLastJobAreRemembered()
{
    serveSeries("/m/i", 1, 2, 1);
    // The last argument is the number the files are counted from, which is later read back from
    // pocitat_obrazky_od.
    type(server->url("/m/i1.jpg"), server->url("/m/i2.jpg"), "obr", 3, 7);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // A Start that fails its checks is no job started: nothing changes.
    w->nazev_souboru->setText("jiny");
    // Empties an address so that Start is refused. The changed name "jiny" must therefore not be
    // remembered.
    w->adresa2->clear();
    start();
    // The window is destroyed before a new one is made, which stands for closing the program and
    // starting it again: the new window can know only what was stored.
    w.reset();

    w = std::make_unique<TForm1>();
    QCOMPARE(w->kam_ulozit->text(), dir->path());
    QCOMPARE(w->nazev_souboru->text(), QString("obr"));
    QCOMPARE(w->delka_cisla->text(), QString("3"));
    QCOMPARE(w->pocitat_obrazky_od->text(), QString("7"));
    // The addresses are not among the remembered fields, so both start empty.
    QCOMPARE(w->adresa1->text(), QString());
    QCOMPARE(w->adresa2->text(), QString());

    // The name base the window shows is the one the next job uses.
    boxes.clear();
    w->adresa1->setText(server->url("/m/i1.jpg"));
    w->adresa2->setText(server->url("/m/i2.jpg"));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // Counting starts at 7, so the second image is number 8: obr007.jpg and then obr008.jpg.
    QVERIFY(QFile::exists(dir->filePath("obr008.jpg")));

    // A folder that is gone since falls back to the default.
    const QString gone = dir->path() + "/gone";
    QDir().mkpath(gone);
    // A complete job into this folder is what gets it remembered; it is deleted only after the
    // window is gone.
    w->kam_ulozit->setText(gone);
    boxes.clear();
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    w.reset();
    QDir(gone).removeRecursively();
    w = std::make_unique<TForm1>();
    QCOMPARE(w->kam_ulozit->text(), TForm1::default_folder());
    // The fallback concerns the folder alone, the other remembered fields stay.
    QCOMPARE(w->nazev_souboru->text(), QString("obr"));
}

void TestJobE2E::webPageInPlaceOfAnImage_data()
{
    QTest::addColumn<QString>("onError");
    QTest::newRow("skip") << "skip";
    QTest::newRow("stop") << "stop";
}

void TestJobE2E::webPageInPlaceOfAnImage()
{
    // Image 3 is a "200 OK" web page: a failure, never a saved x3.jpg.
    QFETCH(QString, onError);
    setting("on_error", onError);
    serveSeries("/h/i", 1, 5, 1);
    // The body is a page and the header says so. No retries setting is changed in this test, so
    // the single request checked below shows that such a page is not asked for again.
    Reply page = Reply::with("<html><body>Obrázek nenalezen</body></html>");
    page.headers = {{"Content-Type", "text/html; charset=UTF-8"}};
    server->route("/h/i3.jpg", page);
    type(server->url("/h/i1.jpg"), server->url("/h/i5.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(w->vypis_cell(3, 1), QString("Nelze stáhnout"));
    // One request and no more: the same page would come back, so a further attempt is not made.
    QCOMPARE(server->requestCount("/h/i3.jpg"), 1);
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    if (onError == "skip") {
        QCOMPARE(texts(), QStringList{"Staženy 4 obrázky, 1 obrázek se nepodařilo stáhnout.\n"
                                      "x3.jpg: Server poslal webovou stránku místo obrázku"});
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"x1.jpg", "x2.jpg", "x4.jpg", "x5.jpg"}));
        // With skipping, the images on both sides of the page are saved under their own numbers
        // and the gap stays open.
        for (int i : {1, 2, 4, 5})
            QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[QString("/h/i%1.jpg").arg(i)]);
    } else {
        QCOMPARE(texts(), QStringList{kFailed + "\nServer poslal webovou stránku místo obrázku"});
        QCOMPARE(boxes[0].caption, QString("Chyba"));
        const QStringList series = {"/h/i1.jpg", "/h/i2.jpg", "/h/i3.jpg", "/h/i4.jpg", "/h/i5.jpg"};
        // When the job stops at the page, image 4 may already have been requested ahead, but it is
        // neither saved nor left behind as a temporary file.
        QVERIFY2(paths().size() >= 3 && paths().size() <= 4 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"x1.jpg", "x2.jpg"}));
    }

    // The next job in the same window, the page now a picture.
    boxes.clear();
    // The addresses in the window are unchanged, so the same job runs again and now fills the gap
    // or passes the place where it stopped.
    server->route("/h/i3.jpg", Reply::with(picture(3)));
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    QCOMPARE(read_file(dir->filePath("x3.jpg")), picture(3));
}

void TestJobE2E::contentDecidesWhatIsKept_data()
{
    // Image 2 of three, as the server sends it; saved byte for byte or refused.
    QTest::addColumn<Reply>("reply");
    // True when the bytes must be saved exactly as sent, including whatever follows the end of the
    // picture.
    QTest::addColumn<bool>("saved");
    const QByteArray jpeg = picture(2);
    const QByteArray ftyp = QByteArray::fromHex("00000018") + "ftypmp42" + QByteArray(4, '\0') + "mp42isom";
    // Builds a good reply that differs from the others only in its body and its declared type.
    auto typed = [](QByteArray body, QByteArray type) {
        Reply r = Reply::with(std::move(body));
        r.headers = {{"Content-Type", type}};
        return r;
    };
    // Data after the end of a JPEG does not make it damaged. The file must be kept whole, as
    // cutting it at the end marker would lose what the camera or phone added.
    QTest::newRow("a phone's block after the end") << typed(jpeg + QByteArray::fromHex("ffe10010") + "SEFH0123456789ab"
                                                                + "SEFT", "image/jpeg") << true;
    QTest::newRow("a video after the end") << typed(jpeg + ftyp + QByteArray(500, '\x33'), "image/jpeg") << true;
    QTest::newRow("2000 zero bytes after the end") << typed(jpeg + QByteArray(2000, '\0'), "image/jpeg") << true;
    QTest::newRow("a PNG and a line end") << typed(make_picture("PNG", QSize(20, 10)) + "\n", "image/png") << true;
    // The content outweighs the header: a real picture declared as text/html is saved, while the
    // page in webPageInPlaceOfAnImage() is refused.
    QTest::newRow("a picture as text/html") << typed(jpeg, "text/html") << true;
    // Without a Content-Length the received size has nothing to be compared with, and the picture
    // must be accepted nevertheless.
    Reply noLength = Reply::with(jpeg);
    noLength.contentLength = false;
    QTest::newRow("a picture without a length") << noLength << true;
    // Plain text is refused under whatever type it comes, with one common message for JSON, text
    // and XML.
    QTest::newRow("JSON as application/json") << typed("{\"error\": \"not found\"}", "application/json") << false;
    QTest::newRow("text as text/plain") << typed("Not found\n", "text/plain") << false;
    QTest::newRow("XML as application/xml") << typed("<?xml version=\"1.0\"?><Error/>", "application/xml") << false;
}

void TestJobE2E::contentDecidesWhatIsKept()
{
    QFETCH(Reply, reply);
    QFETCH(bool, saved);
    // Skipping lets image 3 be fetched even when image 2 is refused, so both outcomes can be
    // checked with the same series.
    setting("on_error", "skip");
    serveSeries("/k/i", 1, 3, 1);
    server->route("/k/i2.jpg", reply);
    type(server->url("/k/i1.jpg"), server->url("/k/i3.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    // Holds for both outcomes: a refused body is a final answer and does not start another
    // attempt.
    QCOMPARE(server->requestCount("/k/i2.jpg"), 1);
    for (int i : {1, 3})
        QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[QString("/k/i%1.jpg").arg(i)]);
    if (saved) {
        QCOMPARE(texts(), QStringList{kDone});
        QCOMPARE(w->vypis_cell(2, 1), QString("Stažen"));
        // Compared with the reply as sent, so dropping the bytes after the picture's end would
        // show.
        QCOMPARE(read_file(dir->filePath("x2.jpg")), reply.body);
    } else {
        QCOMPARE(texts(), QStringList{"Staženy 2 obrázky, 1 obrázek se nepodařilo stáhnout.\n"
                                      "x2.jpg: Server poslal text místo obrázku"});
        QCOMPARE(w->vypis_cell(2, 1), QString("Nelze stáhnout"));
        QVERIFY(!QFile::exists(dir->filePath("x2.jpg")));
    }
}

void TestJobE2E::samePagesDoNotStopTheJob()
{
    // A blank page twice, as scanned books have: with the settings as they
    // come, the job goes on, and the box offers to save the copy after all.
    serveSeries("/s/p", 1, 5, 1);
    // Image 3 gets the very bytes of image 2. One repetition is not enough to treat the rest as a
    // run of placeholders, so images 4 and 5 are still fetched.
    server->route("/s/p3.jpg", Reply::with(served["/s/p2.jpg"]));
    type(server->url("/s/p1.jpg"), server->url("/s/p5.jpg"), "x", 1);
    // Index of the button the simulated user presses in the box: 0 is the first one, which saves
    // the copies. It must be set before the job starts, since the box is answered as it appears.
    answer = 0;   // "Uložit i stejné"
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone + "\n1 obrázek byl stejný jako dřívější (zástupný obrázek?) a neuložil se."});
    QCOMPARE(boxes[0].caption, QString("Zpráva"));
    QCOMPARE(boxes[0].buttons, (QStringList{"Uložit i stejné", "OK"}));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(server->requestCount(QString("/s/p%1.jpg").arg(i)), 1);
    // Saved from the earlier file, with no new request.
    QTRY_COMPARE_WITH_TIMEOUT(w->vypis_cell(3, 1), QString("Stažen"), 5000);
    // The bytes were already in x2.jpg, so x3.jpg can be written from there; the request count
    // below stays at one.
    QCOMPARE(read_file(dir->filePath("x3.jpg")), served["/s/p2.jpg"]);
    QCOMPARE(server->requestCount("/s/p3.jpg"), 1);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"x1.jpg", "x2.jpg", "x3.jpg", "x4.jpg", "x5.jpg"}));
}

void TestJobE2E::samePagesAreSavedWithPlaceholdersOff()
{
    // With the recognition off, equal images are ordinary images: the copy is saved during the job
    // and the box has nothing to offer.
    setting("placeholders", false);
    serveSeries("/s/p", 1, 4, 1);
    server->route("/s/p3.jpg", Reply::with(served["/s/p2.jpg"]));
    type(server->url("/s/p1.jpg"), server->url("/s/p4.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    QVERIFY(boxes[0].buttons.isEmpty());
    QCOMPARE(read_file(dir->filePath("x3.jpg")), served["/s/p2.jpg"]);
}

void TestJobE2E::sharedPlaceholderAtTheEnd_data()
{
    QTest::addColumn<bool>("olderFile");   // an x4.jpg in the folder before the job
    QTest::newRow("a new folder") << false;
    QTest::newRow("an older file of the first one's name") << true;
}

void TestJobE2E::sharedPlaceholderAtTheEnd()
{
    // Every number past 3 answers 200 with one small picture, no redirect.
    QFETCH(bool, olderFile);
    // Only the first three addresses have pictures of their own.
    serveSeries("/z/i", 1, 3, 1);
    // One tiny picture serves five addresses, 4 to 8. At image 4 it is still new and looks like
    // any other; the repetitions after it give it away.
    const QByteArray shared = make_picture("PNG", QSize(3, 3), Qt::gray);
    for (int i = 4; i <= 8; ++i)
        server->route(QString("/z/i%1.jpg").arg(i), Reply::with(shared));
    if (olderFile)
        write_file(dir->filePath("x4.jpg"), "older");
    type(server->url("/z/i1.jpg"), server->url("/z/i8.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    // Row 4 is included: the first copy was not recognised when it came and has to be marked
    // afterwards.
    for (int row = 4; row <= 8; ++row)
        QCOMPARE(w->vypis_cell(row, 1), QString("Zástupný obrázek"));
    QCOMPARE(w->vypis_cell(3, 1), QString("Stažen"));
    QStringList files{"x1.jpg", "x2.jpg", "x3.jpg"};
    // A file that took an older one's place stays: the older one is gone already.
    if (olderFile)
        files << "x4.jpg";
    // In a new folder the file of the first copy is taken back, leaving three images.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), files);
    // A run at the end of the series is clearly not wanted, so unlike in
    // samePagesDoNotStopTheJob() there is no button for saving the copies.
    QVERIFY(boxes[0].buttons.isEmpty());
}

void TestJobE2E::nextImageIsAskedForBeforeTheLastByte_data()
{
    QTest::addColumn<bool>("prefetch");
    QTest::newRow("asked for early") << true;
    QTest::newRow("setting off: one after another") << false;
}

void TestJobE2E::nextImageIsAskedForBeforeTheLastByte()
{
    // The server holds back the last byte of images 1 to 3 until it receives
    // another request: asked for early, image k+1's request releases it.
    QFETCH(bool, prefetch);
    setting("prefetch", prefetch);
    // With early requests the release must come from the next request, so the timeout is long
    // enough not to interfere. With the setting off that request never comes in time, and each of
    // the three held images waits out the full timeout, hence the short one.
    server->setHoldTimeoutMs(prefetch ? 10000 : 150);
    serveSeries("/e/i", 1, 4, 1);
    // Image 4 is not held back, because no request follows it.
    for (int i = 1; i <= 3; ++i)
        server->route(QString("/e/i%1.jpg").arg(i), Reply::with(served[QString("/e/i%1.jpg").arg(i)], Reply::Fault::HoldLast));
    type(server->url("/e/i1.jpg"), server->url("/e/i4.jpg"), "x", 1);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 30000);
    // The two counters show what released each of the three held bytes: the next request or the
    // timeout. Together they must make 3, one way or the other.
    QCOMPARE(server->heldUntilNextRequest(), prefetch ? 3 : 0);
    QCOMPARE(server->heldUntilTimeout(), prefetch ? 0 : 3);
    const QStringList series = {"/e/i1.jpg", "/e/i2.jpg", "/e/i3.jpg", "/e/i4.jpg"};
    // Early requests may reach the server swapped by one place. With the setting off the order has
    // to be exact.
    if (prefetch)
        QVERIFY2(paths().size() == 4 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
    else
        QCOMPARE(paths(), series);
    // Asking ahead needs a second connection beside the one still in use; one after another, a
    // single connection serves the whole job.
    QVERIFY(server->connectionCount() <= (prefetch ? 2 : 1));
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(w->vypis_cell(i, 1), QString("Stažen"));
        QCOMPARE(w->vypis_cell(i, 3), QString("100"));
        QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[QString("/e/i%1.jpg").arg(i)]);
    }
    QCOMPARE(w->prubeh_stahovani_info2->text(), QString("Staženy 4 obrázky."));
}

void TestJobE2E::neverMoreThanOneImageAhead_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("the held image comes whole") << false;
    QTest::newRow("the held image stalls") << true;
}

void TestJobE2E::neverMoreThanOneImageAhead()
{
    // Behind a slow server (each answer 80 ms after its request) a small
    // image's next is asked for as soon as its request is out. Image 3 stops
    // half-way: image 4, asked for beside it, comes whole, and image 5 waits
    // for image 3 to end; when image 3 fails, it is never asked for.
    QFETCH(bool, fails);
    setting("retries", 0);
    serveSeries("/n/i", 1, 6, 1);
    QStringList series;
    for (int i = 1; i <= 6; ++i) {
        const QString path = QString("/n/i%1.jpg").arg(i);
        series << path;
        Reply r = Reply::with(served[path]);
        r.delayMs = 80;
        if (i == 3) {
            // A stall lasts until the client gives up, a pause until the test releases it. Both
            // cut image 3 in the middle of its body.
            r.fault = fails ? Reply::Fault::StallDuring : Reply::Fault::PauseDuring;
            r.cutAt = r.body.size() / 2;
        }
        server->route(path, r);
    }
    // 600 ms makes image 3 fail within the test and appears in the message as 0,6 s. In the other
    // row the timeout must not strike before the release.
    w->HTTPGet1->StallTimeoutMs = fails ? 600 : 60000;
    type(server->url("/n/i1.jpg"), server->url("/n/i6.jpg"), "x", 1);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("/n/i4.jpg"), 1, 10000);
    // Time for a wrong request for image 5 to show up. It is well over the 80 ms delay, so image 4
    // has come whole meanwhile, and shorter than the 600 ms after which image 3 fails.
    QTest::qWait(300);
    QVERIFY2(paths().size() == 4 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
    QCOMPARE(w->vypis_cell(4, 0), QString());   // its row comes when image 3 is in
    if (fails) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
        QCOMPARE(texts(), QStringList{kFailed + "\nServer 0,6 s neodpověděl"});
        QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
        // Still four requests: the failure of image 3 does not set image 5 going.
        QVERIFY2(paths().size() == 4 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
        // Image 4 had arrived whole, but it lies behind the failure and is discarded like an
        // unfinished one.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"x1.jpg", "x2.jpg"}));
        QCOMPARE(temp_files(dir->path()), QStringList());
        return;
    }
    server->releaseStalls();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // After the release the job catches up: images 5 and 6 are asked for, still in order.
    QVERIFY2(paths().size() == 6 && inSeriesOrder(paths(), series), qPrintable(paths().join(' ')));
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[series[i - 1]]);
}

void TestJobE2E::paceOfTheImageBeforeCarriesOn()
{
    // Every answer comes 300 ms after its request, and is small. Image 2 is
    // asked for while image 1 still arrives (its last byte is held until
    // then), before image 1's pace is known; once image 1 is in, image 3 is
    // asked for at once, not when image 2's answer has come.
    server->setHoldTimeoutMs(10000);
    serveSeries("/q/i", 1, 4, 1);
    for (int i = 1; i <= 4; ++i) {
        const QString path = QString("/q/i%1.jpg").arg(i);
        // Only image 1 has its last byte held. That guarantees that image 2 is requested while
        // image 1 is unfinished.
        Reply r = Reply::with(served[path], i == 1 ? Reply::Fault::HoldLast : Reply::Fault::None);
        r.delayMs = 300;
        server->route(path, r);
    }
    type(server->url("/q/i1.jpg"), server->url("/q/i4.jpg"), "x", 1);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    // Confirms the setup: the held byte was released by the request for image 2 and not by the
    // timeout.
    QCOMPARE(server->heldUntilNextRequest(), 1);
    std::map<std::string, std::chrono::steady_clock::time_point> at;
    // Time at which the server received each path. Each path is requested once here, so there is
    // one time to compare.
    for (const ReceivedRequest& r : server->log())
        at[r.path] = r.at;
    // Had image 3 waited for the answer to image 2, at least 300 ms would lie between the two
    // requests. The limit of 200 ms tells the two cases apart and leaves room for a slow machine.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at["/q/i3.jpg"] - at["/q/i2.jpg"]);
    QVERIFY2(gap.count() < 200, qPrintable(QString("image 3 asked for %1 ms after image 2").arg(gap.count())));
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[QString("/q/i%1.jpg").arg(i)]);
}

void TestJobE2E::requestAheadGoesWithStopAndFailure_data()
{
    QTest::addColumn<bool>("stop");   // else image 1 fails
    QTest::newRow("Stop") << true;
    QTest::newRow("image 1 fails") << false;
}

void TestJobE2E::requestAheadGoesWithStopAndFailure()
{
    // Image 2 is asked for while image 1 still arrives, and has part of its
    // body in its temporary file when image 1 is stopped or fails.
    QFETCH(bool, stop);
    setting("retries", 0);
    server->setHoldTimeoutMs(10000);
    serveSeries("/a/i", 1, 3, 1);
    // Stop: image 1 waits for its last byte until the end of the test.
    const QByteArray first = served["/a/i1.jpg"];
    // For Stop, all but one byte is sent and the rest stays held until releaseStalls(). For the
    // failure, the last byte is held until image 2 is requested and then the connection is reset,
    // so image 2 is certainly under way when image 1 fails.
    server->route("/a/i1.jpg", stop ? Reply::with(first, Reply::Fault::Hold, first.size() - 1)
                                    : Reply::with(first, Reply::Fault::HoldLastThenReset));
    // Image 2 sends 1000 bytes of 50000 and then hangs, so it has a partly filled temporary file
    // that must be cleaned up.
    server->route("/a/i2.jpg", Reply::with(QByteArray(50000, 'b'), Reply::Fault::StallDuring, 1000));
    write_file(dir->filePath("x2.jpg"), "older");
    type(server->url("/a/i1.jpg"), server->url("/a/i3.jpg"), "x", 1);
    start();
    if (stop) {
        // Both under way, each with its temporary file.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("/a/i2.jpg"), 1, 10000);
        // Stop must come when both files exist, otherwise the removal of the second would not be
        // tested.
        QTRY_COMPARE_WITH_TIMEOUT(temp_files(dir->path()).size(), 2, 10000);
        QCOMPARE(w->vypis_cell(2, 0), QString());   // its row comes when image 1 is in
        pressStop();
        QCOMPARE(w->vypis_cell(1, 1), QString("Zastaveno"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
        QCOMPARE(server->requestCount("/a/i2.jpg"), 1);
        QCOMPARE(texts(), QStringList{kFailed + "\nServer spojení přerušil"});
        QCOMPARE(w->vypis_cell(1, 1), QString("Nelze stáhnout"));
        // An image asked for ahead that was dropped leaves no trace in the listing, not even a row
        // saying that it was stopped.
        QCOMPARE(w->vypis_cell(2, 0), QString());
    }
    QVERIFY(w->adresa1->isEnabled());
    // The files must go while the server is still holding its replies, so the cleanup cannot
    // depend on the transfers reaching their end.
    QTRY_VERIFY_WITH_TIMEOUT(temp_files(dir->path()).isEmpty(), 2000);
    server->releaseStalls();
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(5)));
    // Of the whole job nothing is left; x2.jpg is the older file, which the partial image did not
    // replace.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x2.jpg"});
    QCOMPARE(read_file(dir->filePath("x2.jpg")), QByteArray("older"));
    QCOMPARE(server->requestCount("/a/i3.jpg"), 0);
}

void TestJobE2E::transientFailuresAreTriedAgain()
{
    // A reset and a "503, again in 1 s" each get a further attempt; the row
    // says that it waits. Retry-After is capped short here to keep the test quick.
    serveSeries("/r/i", 1, 3, 1);
    Reply busy;
    busy.status = 503;
    busy.body = "busy";
    busy.headers = {{"Retry-After", "1"}};
    // A list of replies is handed out one per request: the first attempt gets 503, the second the
    // picture.
    server->route("/r/i2.jpg", std::vector<Reply>{busy, Reply::with(served["/r/i2.jpg"])});
    server->route("/r/i3.jpg", std::vector<Reply>{Reply::with(QByteArray(5000, 'r'), Reply::Fault::Reset, 100),
                                                   Reply::with(served["/r/i3.jpg"])});
    // The server asks for a wait of 1 s; the cap shortens it to 300 ms. It also has to be long
    // enough for the polling below to catch the waiting row.
    w->HTTPGet1->RetryAfterMaxMs = 300;
    w->HTTPGet1->RetryBaseMs = 300;
    type(server->url("/r/i1.jpg"), server->url("/r/i3.jpg"), "x", 1);
    start();
    // The first of two possible further attempts. The state is passing, so it is looked for before
    // waiting for the end of the job.
    QTRY_COMPARE_WITH_TIMEOUT(w->vypis_cell(2, 1), QString("Čeká se (1/2)"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    // One failure and one success for each of the two images; a third request would mean a
    // needless attempt.
    QCOMPARE(server->requestCount("/r/i2.jpg"), 2);
    QCOMPARE(server->requestCount("/r/i3.jpg"), 2);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(read_file(dir->filePath(QString("x%1.jpg").arg(i))), served[QString("/r/i%1.jpg").arg(i)]);
    // Three images and nothing else: the reset attempt for image 3 had received data, and its
    // temporary file must be gone.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestJobE2E::startAfterStopThatFailsValidation()
{
    // The stopped job's transfer must not write into the new, empty listing.
    server->route("/v/i1.jpg", Reply::with(QByteArray(300000, 'v'), Reply::Fault::PauseDuring, 1000));
    type(server->url("/v/i1.jpg"), server->url("/v/i2.jpg"), "x", 1);
    start();
    // A progress value in row 1 proves that the transfer is running, so Stop really has something
    // to leave behind.
    QTRY_VERIFY_WITH_TIMEOUT(!w->vypis_cell(1, 3).isEmpty(), 10000);
    pressStop();
    // With one address empty, the second Start clears the listing and then fails its check, so no
    // new job takes over row 1.
    w->adresa2->clear();
    start();
    QCOMPARE(texts(), QStringList{"Nejsou vyplněny obě adresy."});
    // The server now sends the rest of the old image. If the old transfer could still report to
    // the window, its name or state would appear in row 1 within the wait.
    server->releaseStalls();
    QTest::qWait(200);
    QCOMPARE(w->vypis_cell(1, 0), QString());
    QCOMPARE(w->vypis_cell(1, 1), QString());
    QVERIFY(!QFile::exists(dir->filePath("x1.jpg")));
}

void TestJobE2E::staleTemporaryFilesGoWhenAJobStarts()
{
    // Left by programs that were killed: the one a live process still writes stays.
    const QString stale = dir->filePath(".pixlovec-abcd1234.part");
    const QString live = dir->filePath(".pixlovec-live0001.part");
    // Near misses that belong to the user: no prefix, the prefix not at the start, an identifier
    // too short, and another form of name. A looser pattern in the cleanup would delete one of
    // them.
    const QStringList users = {"x.part", "notes.pixlovec-abcd1234.part", ".pixlovec-abc.part", "img.jpg.abcd1234.part"};
    write_file(stale, "half an image");
    write_file(live, "being written");
    for (const QString& name : users)
        write_file(dir->filePath(name), "mine");
    // The lock marks the file as in use. flock() belongs to the open file description, so it also
    // stops a second opening within this same process, and the test can play the other program.
    // The descriptor must stay open until the job is over.
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    serveSeries("/t/i", 1, 2, 1);
    type(server->url("/t/i1.jpg"), server->url("/t/i2.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    ::close(fd);
    QCOMPARE(texts(), QStringList{kDone});
    // Same name pattern, different fate: the file nobody has locked is removed, the locked one is
    // kept.
    QVERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(live));
    for (const QString& name : users)
        QVERIFY2(QFile::exists(dir->filePath(name)), qPrintable(name));
}

void TestJobE2E::longNames_data()
{
    QTest::addColumn<QString>("base");
    // 248 letters and the seven characters of 001.jpg fill a file name to 255 bytes, the usual
    // limit. Nothing could be appended to such a name, so the temporary file cannot be named after
    // its target.
    QTest::newRow("255 bytes") << QString(248, 'n');                                    // + "001.jpg"
    QTest::newRow("Czech letters, 251 bytes") << QString(122, QChar(0x010D)) + "x";   // č is two bytes
}

void TestJobE2E::longNames()
{
    QFETCH(QString, base);
    serveSeries("/l/i", 1, 2, 1);
    type(server->url("/l/i1.jpg"), server->url("/l/i2.jpg"), base, 3);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    const QString name = base + "002.jpg";
    // The limit is counted in encoded bytes, not in characters, which matters for the row with
    // Czech letters.
    QVERIFY(QFile::encodeName(name).size() <= 255);
    QCOMPARE(read_file(dir->filePath(name)), served["/l/i2.jpg"]);
}

void TestJobE2E::pngSeriesIsPreviewed()
{
    serveSeries("/g/p", 1, 2, 2, ".png");
    type(server->url("/g/p01.png"), server->url("/g/p02.png"), "p", 2);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    // The preview shows the first image of the series: number 1 is 30 + 1 = 31 pixels wide, while
    // the second would be 32.
    QCOMPARE(w->nahled->picture().size(), QSize(31, 20));
}

void TestJobE2E::folderIsCreatedWhenMissing()
{
    serveSeries("/m/i", 1, 2, 1);
    type(server->url("/m/i1.jpg"), server->url("/m/i2.jpg"), "x", 1);
    // One missing level below an existing folder is created by the job.
    w->kam_ulozit->setText(dir->filePath("new"));
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{kDone});
    QVERIFY(QFile::exists(dir->filePath("new/x1.jpg")));
}

void TestJobE2E::folderThatCannotBeCreated()
{
    serveSeries("/m/i", 1, 2, 1);
    type(server->url("/m/i1.jpg"), server->url("/m/i2.jpg"), "x", 1);
    // Here the parent is missing as well. The job is refused rather than creating the whole chain.
    w->kam_ulozit->setText(dir->filePath("no/such/parent"));
    start();
    // Checked without waiting: the folder is dealt with in Start itself, before any request.
    QCOMPARE(texts(), QStringList{"Invalid filename."});
    QCOMPARE(boxes[0].caption, QString("Pixlovec"));
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    // Start was abandoned half way, so the state must say that no job runs, or the next press of
    // the button would be taken for Stop.
    QVERIFY(!w->stav_stahovani().stahovani_bezi);
    QTest::qWait(50);
    QVERIFY(server->requests().empty());
}

void TestJobE2E::closingDuringAJobLeavesNoTemporaryFile()
{
    // A third of the body is sent and the rest is held, so the window is closed with a well filled
    // temporary file open.
    const Reply slow = Reply::with(QByteArray(300000, 'c'), Reply::Fault::PauseDuring, 100000);
    server->route("/c/i1.jpg", slow);
    write_file(dir->filePath("x1.jpg"), "older file");
    type(server->url("/c/i1.jpg"), server->url("/c/i2.jpg"), "x", 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->vypis_cell(1, 2).isEmpty(), 10000);
    // The window goes while its transfer is still active. The transfer has to end without it and
    // remove its file; the wait below gives it two seconds for that.
    w->close();
    w.reset();
    QVERIFY(THTTPGetThread::WaitAllEnded(std::chrono::seconds(2)));
    // Hidden files are included, so a temporary file left behind would show beside the older
    // x1.jpg.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x1.jpg"});
    QCOMPARE(read_file(dir->filePath("x1.jpg")), QByteArray("older file"));
}

// These tests need an application object: they drive a real window and their waits run the event
// loop.
QTEST_MAIN(TestJobE2E)
#include "tst_job_e2e.moc"
