// "Najít poslední obrázek" through the real window, fetcher and a loopback server.

#include "app/message_box.h"
#include "app/pixlovec_f.h"

#include "net/http_get.h"

#include "fixtures.h"
#include "test_server.h"
#include "window_rig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <memory>
#include <set>

namespace {

// Qt Test cases that drive the real window against a loopback server and check where the search
// for a series' end stops, what it writes into the second address and how many requests it costs.
// A case routes images by path, fills the two address fields, triggers the search and waits for
// either the result label or a message box. It then compares the fields, the button caption and
// the server's request log. Routes and field texts must be in place before the search is
// triggered, because it starts asking at once. Later cases cover stopping, failures, bad input and
// the download that follows a search.
const QString kNalezeno = "Poslední obrázek: č. ";

// "Poslední obrázek: č. N (dotazů: K)" -> K
int dotazu(const QString& label)
{
    // The marker is nine characters long, so at + 9 lands on the first digit and chopped(1) drops
    // the closing bracket: "(dotazů: 12)" gives 12. A label without the marker gives -1, which the
    // k > 0 check in findsTheEnd() rejects.
    const qsizetype at = label.indexOf("(dotazů: ");
    return at < 0 ? -1 : label.mid(at + 9).chopped(1).toInt();
}

} // namespace

// QObject has to be the first base for moc. Qt Test runs the private slots as tests, and a slot
// whose name ends in _data supplies the rows for its namesake. The window, server, folder and
// collected message boxes come from WindowRig.
class TestFindLast : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so no
    // row inherits field texts from the one before.
    void init();
    void cleanup();

    void menuItem();
    void findsTheEnd_data();
    void findsTheEnd();
    void searchThenDownloadThenSearchAgain();
    void stopDuringTheSearch();
    void searchAsksAsAJobDoes();
    void firstAddressMissing();
    void firstAddressJudgedFirst_data();
    void firstAddressJudgedFirst();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void inputErrors_data();
    void inputErrors();
    void startStillRefusesTwoSeries_data();
    void startStillRefusesTwoSeries();

private:
    // Images numbered from..to, spelled at `width` (0: as they come), except the holes.
    void serveSeries(const QString& prefix, int from, int to, int width, const QString& suffix = ".jpg",
                     const std::set<int>& holes = {});
    void find();
    // Ctrl+L from the first field, as a user who has just typed there presses it.
    void findByKey();
    // A field's text: a path on the server as its address, other text as it is.
    QString field(const QString& text) const;
    // The HTTP method of each logged request, in the order of the server's log.
    QStringList methods() const;
};

void TestFindLast::initTestCase()
{
    setUpRig();
}

void TestFindLast::init()
{
    openWindow();
    // The rig's folder becomes the download target, so listing dir shows exactly what a test
    // saved.
    w->kam_ulozit->setText(dir->path());
}

void TestFindLast::cleanup()
{
    closeWindow();
}

void TestFindLast::serveSeries(const QString& prefix, int from, int to, int width, const QString& suffix,
                               const std::set<int>& holes)
{
    // Both ends are included. A hole is simply left unrouted, so the server has no image to give
    // for it.
    for (int i = from; i <= to; ++i) {
        if (holes.count(i))
            continue;
        // The picture width runs from 8 to 57 with the number, so neighbouring images differ.
        Reply r = Reply::with(make_jpeg(QSize(8 + i % 50, 8)));
        r.headers = {{"Content-Type", "image/jpeg"}};
        // The width is a minimum: at 3 the number 7 becomes 007, at 2 the number 105 stays 105,
        // and at 0 nothing is padded.
        server->route(prefix + QString("%1").arg(i, width, 10, QChar('0')) + suffix, r);
    }
}

void TestFindLast::find()
{
    // Triggering the action directly needs no focus or active window, so most tests use this
    // instead of the key.
    w->NajitPosledni1->trigger();
}

void TestFindLast::findByKey()
{
    QApplication::setActiveWindow(w.get());
    // Qt delivers a shortcut to the active window, so the key press has to wait until activation
    // has really happened.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->adresa1->setFocus();
    QTest::keyClick(w->adresa1, Qt::Key_L, Qt::ControlModifier);
}

QString TestFindLast::field(const QString& text) const
{
    // The server's address is known at run time, so data rows hold bare paths. Text without a
    // leading slash, the empty string included, goes into the field unchanged.
    return text.startsWith('/') ? server->url(text) : text;
}

QStringList TestFindLast::methods() const
{
    QStringList m;
    for (const auto& r : server->requests())
        m << QString::fromStdString(r).section(' ', 0, 0);
    return m;
}

void TestFindLast::menuItem()
{
    // First in the Program menu, "Stáhnout nové obrázky" under it; Ctrl+L, enabled while no job runs.
    QMenu* program = w->menuBar()->findChild<QMenu*>("Program1");
    // QVERIFY returns on failure, which keeps the null menu from being used below.
    QVERIFY(program);
    const QList<QAction*> actions = program->actions();
    QCOMPARE(actions.indexOf(w->NajitPosledni1), 0);
    QCOMPARE(actions.indexOf(w->NajitPosledni1) + 1, actions.indexOf(w->StahnoutNove1));
    QCOMPARE(w->NajitPosledni1->text(), QString("&Najít poslední obrázek"));
    QCOMPARE(w->NajitPosledni1->shortcut(), QKeySequence("Ctrl+L"));
    QVERIFY(w->NajitPosledni1->isEnabled());
    // The shortcut from a field: an empty first address has no number.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->adresa1->setFocus();
    QTest::keyClick(w->adresa1, Qt::Key_L, Qt::ControlModifier);
    // The refusal is checked without waiting: it is raised while the key press is being handled.
    QCOMPARE(texts(), QStringList{"Nebylo nalezeno pořadové číslo u obrázků."});
    boxes.clear();

    // The first image pauses partway through its body, which keeps the job running while the
    // disabled menu item is checked.
    server->route("/j/i1.jpg", Reply::with(QByteArray(300000, 'j'), Reply::Fault::PauseDuring, 1000));
    serveSeries("/j/i", 2, 2, 0);
    w->adresa1->setText(server->url("/j/i1.jpg"));
    w->adresa2->setText(server->url("/j/i2.jpg"));
    start();
    QVERIFY(!w->NajitPosledni1->isEnabled());
    find();   // ignored while the job runs
    // The caption still belongs to the download, which shows that the trigger started no search.
    QCOMPARE(w->stahnout_obrazky->text(), QString("Zastavit stahování"));
    // Lets the paused reply finish; the message box that follows marks the end of the job.
    server->releaseStalls();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QVERIFY(w->NajitPosledni1->isEnabled());
}

void TestFindLast::findsTheEnd_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");   // as typed; empty: none
    QTest::addColumn<QString>("found");    // the second address afterwards
    // Counts the images that exist from the first address to the end, holes left out. It feeds the
    // limit on questions in findsTheEnd().
    QTest::addColumn<int>("images");       // N of the bound
    QTest::addColumn<bool>("headRefused");
    QTest::addColumn<QString>("label");

    // 120 numbers less the holes 30, 60, 61 and 62 leave 116 images. The search must step over
    // three missing numbers in a row without taking them for the end.
    QTest::newRow("padded, with holes of 1 and 3") << "/g/img001.jpg" << "" << "/g/img120.jpg" << 116 << false
                                                   << "Poslední obrázek: č. 120";
    QTest::newRow("free width") << "/f/p1.jpg" << "" << "/f/p37.jpg" << 37 << false << "Poslední obrázek: č. 37";
    // Numbers 9 to 105 are 97 images. The padding of two digits must hold for 09 and give way at
    // 100.
    QTest::newRow("padded, past its width") << "/w/a09.jpg" << "" << "/w/a105.jpg" << 97 << false
                                            << "Poslední obrázek: č. 105";
    // Numbers 21 to 200 do get an answer, but it is an HTML page, so an answer alone must not
    // count as an image.
    QTest::newRow("a web page past the end") << "/s/i1.jpg" << "" << "/s/i20.jpg" << 20 << false
                                             << "Poslední obrázek: č. 20";
    QTest::newRow("HEAD refused: ranged GETs") << "/h/i1.jpg" << "" << "/h/i50.jpg" << 50 << true
                                               << "Poslední obrázek: č. 50";
    // The name is the same in both addresses and the folder differs, so the second address tells
    // the search which number to change.
    QTest::newRow("a folder per image, from the two addresses") << "/d/01/full.jpg" << "/d/02/full.jpg"
                                                                << "/d/15/full.jpg" << 15 << false
                                                                << "Poslední obrázek: č. 15";
    // Folder and name carry the same number and must move together: 002/img002, then 003/img003.
    QTest::newRow("folder and name") << "/t/001/img001.jpg" << "/t/002/img002.jpg" << "/t/009/img009.jpg" << 9
                                     << false << "Poslední obrázek: č. 009";
    // The second address has 2, below the first one's 5. The search still goes upwards from 5, and
    // 5 to 12 makes 8 images.
    QTest::newRow("a last address below the first") << "/o/x5.png" << "/o/x2.png" << "/o/x12.png" << 8 << false
                                      << "Poslední obrázek: č. 12";
    // Anything but an address of the same series is set aside, and replaced.
    QTest::newRow("another series' last image in the second field") << "/g/img001.jpg" << "/f/p37.jpg"
                                                                     << "/g/img120.jpg" << 116 << false
                                                                     << "Poslední obrázek: č. 120";
    QTest::newRow("the same name in another folder") << "/f/p1.jpg" << "/w/p105.jpg" << "/f/p37.jpg" << 37 << false
                                                     << "Poslední obrázek: č. 37";
    // The folder goes from 1 to 3 while the name goes from 1 to 9, so no single step explains
    // both. The search falls back on the first address alone and changes the number in its name.
    QTest::newRow("several places that make no series") << "/t/001/img001.jpg" << "/t/003/img009.jpg"
                                                        << "/t/001/img009.jpg" << 9 << false
                                                        << "Poslední obrázek: č. 009";
    QTest::newRow("text that is no address") << "/w/a09.jpg" << "poslední obrázek?" << "/w/a105.jpg" << 97 << false
                                             << "Poslední obrázek: č. 105";
}

void TestFindLast::findsTheEnd()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, found);
    QFETCH(int, images);
    QFETCH(bool, headRefused);
    // All series are routed for every row, so a search that strays into another one would find
    // images there and end with the wrong address.
    serveSeries("/g/img", 1, 120, 3, ".jpg", {30, 60, 61, 62});
    serveSeries("/f/p", 1, 37, 0);
    serveSeries("/w/a", 9, 105, 2);
    serveSeries("/s/i", 1, 20, 0);
    for (int i = 21; i <= 200; ++i) {
        Reply page = Reply::with("<html>Obrázek nenalezen</html>");
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        server->route(QString("/s/i%1.jpg").arg(i), page);
    }
    serveSeries("/h/i", 1, 50, 0);
    for (int i = 1; i <= 15; ++i)
        server->route(QString("/d/%1/full.jpg").arg(i, 2, 10, QChar('0')), Reply::with(make_jpeg(QSize(9, 9))));
    for (int i = 1; i <= 9; ++i) {
        server->route(QString("/t/%1/img%1.jpg").arg(i, 3, 10, QChar('0')), Reply::with(make_jpeg(QSize(9, 9))));
        // The same folder with every name in it: only the name's number changes.
        server->route(QString("/t/001/img%1.jpg").arg(i, 3, 10, QChar('0')), Reply::with(make_jpeg(QSize(9, 9))));
    }
    serveSeries("/o/x", 5, 12, 0, ".png");
    if (headRefused)
        server->setHead(TestServer::Head::Refuse);

    w->adresa1->setText(server->url(first));
    w->adresa2->setText(field(second));
    find();
    // Caption and fields are checked before the event loop runs again: the search must lock them
    // as soon as it is triggered.
    QCOMPARE(w->stahnout_obrazky->text(), QString("Zastavit hledání"));
    QVERIFY(!w->adresa1->isEnabled());
    QVERIFY(!w->adresa2->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 20000);
    QCOMPARE(w->adresa2->text(), server->url(found));
    QFETCH(QString, label);
    QVERIFY2(w->prubeh_stahovani_info2->text().startsWith(label + " (dotazů: "),
             qPrintable(w->prubeh_stahovani_info2->text()));
    const int k = dotazu(w->prubeh_stahovani_info2->text());
    // The limit grows with the logarithm of the series, not its length. For 116 images it is 3 *
    // 6.86 + 16 + 4, so at most 40 questions; for 8 images it is 29.
    QVERIFY(k > 0 && k <= 3 * std::log2(double(images)) + 4 * (3 + 1) + 4);
    QVERIFY(boxes.isEmpty());
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));

    // One request a question, over one kept connection; nothing saved.
    const QStringList m = methods();
    // When HEAD is refused, one request is spent learning that and is not counted in the label.
    // The log then holds k + 1 entries: one HEAD and k GETs.
    QCOMPARE(int(m.size()), k + (headRefused ? 1 : 0));
    QCOMPARE(m.count("HEAD"), headRefused ? 1 : k);
    QCOMPARE(server->connectionCount(), 1);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The search must leave the job listing empty as well as the folder.
    QCOMPARE(w->vypis_cell(1, 0), QString());
}

void TestFindLast::searchThenDownloadThenSearchAgain()
{
    // What users do: find the end, download the series, find the end of the next one.
    serveSeries("/a/img", 1, 6, 3);
    serveSeries("/b/pic", 1, 9, 0);
    w->adresa1->setText(server->url("/a/img001.jpg"));
    w->nazev_souboru->setText("x");
    w->delka_cisla->setText("1");
    find();
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 10000);
    QCOMPARE(w->adresa2->text(), server->url("/a/img006.jpg"));

    // The second field was filled by the search, so the job runs on the pair 001 and 006 without
    // further typing.
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{"Všechny obrázky byly staženy."});
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 6);
    // Listing rows count from 1, so row 6 is the last of the six images.
    QCOMPARE(w->vypis_cell(6, 1), QString("Stažen"));

    // The next gallery: its first image typed over the first field, the last
    // field still holding the end of the gallery before. Ctrl+L searches from
    // the new first address and puts its end in place of the old one.
    boxes.clear();
    // The log keeps growing through the test, so its length here marks where the second search's
    // requests begin.
    const size_t asked = server->requests().size();
    w->adresa1->setText(server->url("/b/pic1.jpg"));
    findByKey();
    QCOMPARE(w->stahnout_obrazky->text(), QString("Zastavit hledání"));
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 10000);
    QCOMPARE(w->adresa2->text(), server->url("/b/pic9.jpg"));
    QVERIFY(boxes.isEmpty());
    // Nothing asked about the series before.
    const std::vector<std::string> requests = server->requests();
    for (size_t i = asked; i < requests.size(); ++i)
        QVERIFY2(requests[i].find(" /b/pic") != std::string::npos, requests[i].c_str());
    // The listing of the job stays as it was.
    QCOMPARE(w->vypis_cell(6, 1), QString("Stažen"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 6);

    // And Start takes the pair the search left.
    w->nazev_souboru->setText("b");
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(texts(), QStringList{"Všechny obrázky byly staženy."});
    QCOMPARE(QDir(dir->path()).entryList(QStringList{"b*"}, QDir::Files).size(), 9);
    QCOMPARE(w->vypis_cell(9, 1), QString("Stažen"));
}

void TestFindLast::searchAsksAsAJobDoes()
{
    // A gallery that answers only a known agent with a token sees them on
    // every question, before any job has run in the window.
    QSettings settings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec"));
    // init() has already opened the window, so these values must be picked up after that, without
    // a job having loaded them.
    settings.setValue("user_agent", "Galerie/2");
    settings.setValue("headers", "X-Token: abc");
    settings.sync();
    serveSeries("/g/img", 1, 5, 3);
    w->adresa1->setText(server->url("/g/img001.jpg"));
    find();
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 10000);
    QCOMPARE(w->adresa2->text(), server->url("/g/img005.jpg"));
    const auto sent = server->lastHeaders();
    // Header names are looked up in lower case here, whatever their spelling in the setting; at()
    // throws if one was not sent.
    QCOMPARE(sent.at("user-agent"), std::string("Galerie/2"));
    QCOMPARE(sent.at("x-token"), std::string("abc"));
}

void TestFindLast::stopDuringTheSearch()
{
    // The doubled steps ask about 1, 2, 3, 5: the server says nothing about 5.
    serveSeries("/x/i", 1, 30, 0);
    // Holding back the answer for 5 freezes the search at a known question, so the stop below does
    // not race with its end.
    server->route("/x/i5.jpg", Reply::with("", Reply::Fault::StallBefore));
    w->adresa1->setText(server->url("/x/i1.jpg"));
    // A guess of the same series, left as it was by a search that is stopped.
    const QString guess = server->url("/x/i3.jpg");
    w->adresa2->setText(guess);
    find();
    QTRY_COMPARE_WITH_TIMEOUT(w->prubeh_stahovani_info2->text(),
                              QString("Hledá se poslední obrázek: zkouší se číslo 5"), 10000);
    // The label may change before the request arrives, so the test also waits until the server has
    // seen it.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("/x/i5.jpg"), 1, 10000);
    start();   // Zastavit hledání
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    QVERIFY(w->adresa1->isEnabled());
    QVERIFY(w->NajitPosledni1->isEnabled());
    QCOMPARE(w->adresa2->text(), guess);
    server->releaseStalls();
    // Gives a late answer to the abandoned question time to arrive; it must neither open a box nor
    // touch the second field.
    QTest::qWait(100);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(w->adresa2->text(), guess);

    // The next search runs at once.
    server->route("/x/i5.jpg", Reply::with(make_jpeg(QSize(5, 5))));
    find();
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 10000);
    QCOMPARE(w->adresa2->text(), server->url("/x/i30.jpg"));
}

void TestFindLast::firstAddressMissing()
{
    // Nothing is routed under /m, and the message is the same as for the 404 rows of
    // firstAddressJudgedFirst_data().
    w->adresa1->setText(server->url("/m/i7.jpg"));
    w->adresa2->setText(server->url("/m/i9.jpg"));
    find();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(boxes[0].caption, QString("Chyba"));
    QCOMPARE(texts(), QStringList{"První obrázek na serveru není."});
    QCOMPARE(w->adresa2->text(), server->url("/m/i9.jpg"));
    // One request shows that the search gives up after the first address and does not try the 9
    // from the second field.
    QCOMPARE(server->requests().size(), size_t(1));
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
}

void TestFindLast::firstAddressJudgedFirst_data()
{
    QTest::addColumn<int>("status");   // of the first image; 0: nothing listens; -1: an address curl refuses
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    // The reason is appended after the carriage return. A missing first image has its own message
    // without this lead.
    const QString cannot = "Poslední obrázek se nepodařilo najít.\r";
    QTest::newRow("missing, another series in the second field") << 404 << "/c/p25.jpg"
                                                                 << "První obrázek na serveru není.";
    QTest::newRow("missing, text that is no address") << 404 << "konec galerie" << "První obrázek na serveru není.";
    QTest::newRow("403, another series") << 403 << "/c/p25.jpg"
                                         << cannot + "Server přístup k obrázku odmítl (stav 403).";
    QTest::newRow("403, several places that make no series") << 403 << "/m/003/i9.jpg"
                                                             << cannot + "Server přístup k obrázku odmítl (stav 403).";
    QTest::newRow("refused, another series") << 0 << "/c/p25.jpg" << cannot + "Spojení odmítnuto";
    QTest::newRow("an invalid address, another series") << -1 << "/c/p25.jpg" << cannot + "Neplatná adresa";
}

void TestFindLast::firstAddressJudgedFirst()
{
    // The first address's own fault, in its own words, whatever the second
    // field holds; one question asked, and the second field left as it was.
    QFETCH(int, status);
    QFETCH(QString, second);
    // Without retries, one question is one request, which the count at the end relies on.
    setting("retries", 0);
    Reply r = Reply::with("no");
    r.status = status;
    server->route("/m/i1.jpg", r);
    // Both addresses are built while the server still exists, because url() is called on it and
    // the refused row destroys it below. The space in the host name is what makes the other
    // address invalid.
    const QString first = status < 0 ? "http://galer ie.example/m/i1.jpg" : server->url("/m/i1.jpg");
    const QString typed = field(second);
    w->adresa1->setText(first);
    w->adresa2->setText(typed);
    if (status == 0)
        server.reset();
    findByKey();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(boxes[0].caption, QString("Chyba"));
    QFETCH(QString, message);
    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(w->adresa2->text(), typed);
    // In the refused row there is no server left to ask. The invalid address must fail before
    // anything is sent, hence 0 requests.
    if (server)
        QCOMPARE(server->requests().size(), size_t(status < 0 ? 0 : 1));
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
}

void TestFindLast::failureSaysWhy_data()
{
    QTest::addColumn<int>("status");   // of image 3; 0: nothing listens
    QTest::addColumn<QString>("why");
    QTest::newRow("403") << 403 << "Server přístup k obrázku odmítl (stav 403).";
    QTest::newRow("401") << 401 << "Server přístup k obrázku odmítl (stav 401).";
    // The one row that checks repeated requests: with retries at 1 the image is asked for twice.
    QTest::newRow("503 after the retries") << 503 << "Server hlásí chybu (stav 503).";
    QTest::newRow("400") << 400 << "Server odpověděl neočekávaným stavem 400.";
    QTest::newRow("refused") << 0 << "Spojení odmítnuto";
}

void TestFindLast::failureSaysWhy()
{
    QFETCH(int, status);
    setting("retries", 1);
    // Shortens the wait between attempts so that the retried rows finish quickly.
    w->HTTPGet1->RetryBaseMs = 5;
    serveSeries("/e/i", 1, 9, 0);
    Reply r = Reply::with("no");
    r.status = status;
    // Replaces the image that serveSeries() routed. The search asks about 1, 2 and 3 in turn, so
    // it meets this reply while still looking for the end.
    server->route("/e/i3.jpg", r);
    w->adresa1->setText(server->url("/e/i1.jpg"));
    w->adresa2->clear();
    if (status == 0)
        server.reset();
    find();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(boxes[0].caption, QString("Chyba"));
    QFETCH(QString, why);
    QCOMPARE(texts(), QStringList{"Poslední obrázek se nepodařilo najít.\r" + why});
    QCOMPARE(w->adresa2->text(), QString());
    QVERIFY(w->adresa1->isEnabled());
    // The first attempt and one retry make 2.
    if (status == 503)
        QCOMPARE(server->requestCount("/e/i3.jpg"), 2);
}

void TestFindLast::inputErrors_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    // Start words its refusal differently from the search for the same fields, so the rows with a
    // second address carry both texts.
    QTest::addColumn<QString>("atStart");   // Start's refusal of the same fields; empty: not pressed
    const QString noNumber = "Nebylo nalezeno pořadové číslo u obrázků.";
    const QString invalid = "První adresa není platná.";
    QTest::newRow("no serial number") << "/n/img.jpg" << "" << noNumber << "";
    QTest::newRow("empty") << "" << "" << noNumber << "";
    // The first address's own fault comes first, whatever the second holds.
    QTest::newRow("no serial number, a second with one") << "/n/img.jpg" << "/n/img5.jpg" << noNumber << invalid;
    QTest::newRow("no serial number, another series") << "/n/img.jpg" << "/c/p25.jpg" << noNumber << invalid;
    QTest::newRow("no serial number, text that is no address") << "/n/img.jpg" << "obrázek 25" << noNumber
                                                              << invalid;
    QTest::newRow("no serial number, several places") << "/n/img.jpg" << "/n/003/img009.jpg" << noNumber << invalid;
}

void TestFindLast::inputErrors()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    w->adresa1->setText(field(first));
    w->adresa2->setText(field(second));
    find();
    QFETCH(QString, message);
    QCOMPARE(texts(), QStringList{message});
    // Faults in the input come under the caption "Error", while failures met on the server come
    // under "Chyba".
    QCOMPARE(boxes[0].caption, QString("Error"));
    QVERIFY(w->adresa1->isEnabled());
    QCOMPARE(w->adresa2->text(), field(second));
    // A request would go out through the event loop, so the loop gets time to run before the log
    // is checked for being empty.
    QTest::qWait(50);
    QVERIFY(server->requests().empty());

    QFETCH(QString, atStart);
    if (!atStart.isEmpty()) {
        boxes.clear();
        // The search must leave the fields as they were, so Start judges the same pair.
        start();
        QCOMPARE(texts(), QStringList{atStart});
        QVERIFY(server->requests().empty());
    }
}

void TestFindLast::startStillRefusesTwoSeries_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("another series") << "/c/p25.jpg";
    // Against /s/001/img001.jpg the folder moves by 2 and the name by 8, so the two numbers do not
    // step together.
    QTest::newRow("several places that make no series") << "/s/003/img009.jpg";
    QTest::newRow("the same name in another folder") << "/t/img025.jpg";
}

void TestFindLast::startStillRefusesTwoSeries()
{
    // What the search sets aside Start refuses: which number changes is not clear.
    serveSeries("/s/001/img", 1, 5, 3);
    QFETCH(QString, second);
    type(server->url("/s/001/img001.jpg"), server->url(second));
    start();
    QCOMPARE(texts(), QStringList{"Adresy se liší na více místech; není jasné, které číslo se má měnit."});
    QTest::qWait(50);
    // Start must refuse from the text of the addresses alone, before asking the server anything.
    QVERIFY(server->requests().empty());
    QCOMPARE(w->adresa2->text(), server->url(second));

    // The search, from the same fields, finds the first address's end.
    boxes.clear();
    find();
    QTRY_VERIFY_WITH_TIMEOUT(w->prubeh_stahovani_info2->text().startsWith(kNalezeno), 10000);
    // The refused second address is replaced by the end of the first one's own series, 5 of the
    // images routed above.
    QCOMPARE(w->adresa2->text(), server->url("/s/001/img005.jpg"));
    QVERIFY(boxes.isEmpty());
    QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());
}

// Creates the QApplication the widgets need and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFindLast)
#include "tst_find_last.moc"
