// The window as a new user meets it, on the offscreen platform against a
// loopback server: addresses of two series, no program for pictures, the
// keyboard, a double click on the button, closing the window mid-job.

#include "app/desktop.h"
#include "app/message_box.h"
#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"
#include "app/sipky_widget.h"

#include "net/http_get_thread.h"

#include "fixtures.h"
#include "window_rig.h"
#include "test_server.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// These sentences are compared whole with what the window shows, accents and full stops included,
// so a change of wording in the program has to be made here too.
const QString kDone = "Všechny obrázky byly staženy.";
const QString kUnclear = "Adresy se liší na více místech; není jasné, které číslo se má měnit.";
const QString kStillRunning = "Stahování ještě běží. Opravdu skončit?";
const QString kNoProgram = "Obrázek nelze otevřít: systém nemá program pro tento typ souboru.";
const QString kStart = "Stáhnout obrázky";
const QString kStop = "Zastavit stahování";

// Every picture number gets a width of its own, so a size tells which picture reached the preview
// or the clipboard: number 3 is 43 by 30.
QSize pictureSize(int i)
{
    return QSize(40 + i, 30);
}

} // namespace

// Runs the whole window through real mouse and key events. Qt Test calls init and cleanup around
// every row of every test, so each starts with a newly opened window. A test usually calls serve,
// which publishes pictures on the loopback server and fills the fields, then presses something and
// checks three things: the message boxes collected in boxes, the requests the server saw, and the
// files in dir. The held variant of serve keeps a job running for as long as a test needs it.
class TestWindowKeys : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mismatchedAddressesSendNothing_data();
    void mismatchedAddressesSendNothing();
    void failingOpenerGivesTheBox_data();
    void failingOpenerGivesTheBox();
    void enterInTheFields_data();
    void enterInTheFields();
    void enterThenEnterAgain();
    void enterOnTheButtonStartsAndStops();
    void enterOnTheFolderButton();
    void menuKeys_data();
    void menuKeys();
    void rowMenuFromTheKeyboard_data();
    void rowMenuFromTheKeyboard();
    void ctrlCCopiesTheImage();
    void secondPressJustAfterStart();
    void closingMidJob_data();
    void closingMidJob();
    void tabStopsShowTheirFocus();
    void realAskingBox_data();
    void realAskingBox();
    void ctrlQQuitsWhenIdle();
    void ctrlQMidJobAsksThenQuitsWhenDone();

private:
    // A series of `count` whole pictures under a path of its own, typed into
    // the window as a job's inputs; `held` pauses the first image's body
    // until the server's stalls are released.
    void serve(int count, bool held = false);
    // Runs a job of `count` images to its end through the button.
    void runJob(int count);
    // Key clicks, focus and shortcuts depend on the window being the active one, so tests call
    // this before they set the focus or send a key.
    void activate();
    QString savedPath(int row) const;
    QPoint cellCentre(int row) const;
    void waitForFiles(int count);

    // The path of the current series without number and extension, such as "/s1/i". It is empty
    // until serve has run, and each call of serve replaces it.
    QString prefix;
    // The PATH the process started with, kept so that cleanup can put it back.
    QByteArray path;
};

// The PATH is read once, before any test has had the chance to replace it.
void TestWindowKeys::initTestCase()
{
    setUpRig();
    path = qgetenv("PATH");
}

void TestWindowKeys::init()
{
    openWindow();
}

// Runs after a failed test too, so the PATH set by failingOpenerGivesTheBox never reaches the next
// test.
void TestWindowKeys::cleanup()
{
    closeWindow();
    qputenv("PATH", path);
}

// Overwrites all six input fields, so a test that wants other values sets them after this call.
// The folder is taken from dir at the moment of the call, so a new dir must be in place before it.
void TestWindowKeys::serve(int count, bool held)
{
    // The counter outlives the test object's calls and gives each series a path no earlier one
    // used, so requestCount cannot pick up requests from an earlier job.
    static int series = 0;
    prefix = QString("/s%1/i").arg(++series);
    for (int i = 1; i <= count; ++i) {
        // The hue has to stay below 360, which holds up to picture 8 (8 * 40 = 320).
        const QByteArray body = make_jpeg(pictureSize(i), QColor::fromHsv(i * 40, 255, 200));
        const QString at = prefix + QString::number(i) + ".jpg";
        // Only the first picture can be held. Its route lists a paused reply and then a whole one,
        // both with the same body, so the finished file is the same picture either way.
        if (i == 1 && held)
            server->route(at, std::vector<Reply>{Reply::with(body, Reply::Fault::PauseDuring, 100), Reply::with(body)});
        else
            server->route(at, Reply::with(body));
    }
    // With count 3 in the first series the two fields get /s1/i1.jpg and /s1/i3.jpg, and the
    // window has to work out the address between them.
    w->adresa1->setText(server->url(prefix + "1.jpg"));
    w->adresa2->setText(server->url(prefix + QString::number(count) + ".jpg"));
    w->kam_ulozit->setText(dir->path());
    // The name "x", a number one digit wide and a counter from 1 give x1.jpg, x2.jpg and so on,
    // which is what savedPath builds. Changing any of the three means changing savedPath as well.
    w->nazev_souboru->setText("x");
    w->delka_cisla->setText("1");
    w->pocitat_obrazky_od->setText("1");
}

// Empties boxes at the end, so the calling test counts its own boxes from zero.
void TestWindowKeys::runJob(int count)
{
    serve(count);
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    boxes.clear();
}

// As in the other helpers, a check that fails here returns from the helper only; the test is
// marked as failed but its next statements still run.
void TestWindowKeys::activate()
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

// Rows count from 1, like the file names, so row 2 is x2.jpg.
QString TestWindowKeys::savedPath(int row) const
{
    return dir->path() + QString("/x%1.jpg").arg(row);
}

// Takes a row counted from 1 and turns it into the model's row counted from 0. The point is in the
// viewport's coordinates, so clicks must be sent to the viewport and not to the table itself.
QPoint TestWindowKeys::cellCentre(int row) const
{
    return w->vypis->visualRect(w->vypis->model()->index(row - 1, 1)).center();
}

// Checks at once and does not wait, so it belongs after the box that ends the job.
void TestWindowKeys::waitForFiles(int count)
{
    for (int i = 1; i <= count; ++i)
        QCOMPARE(read_file(savedPath(i)).isEmpty(), false);
    // The exact count catches a file too many, which the loop above would not notice.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), count);
}

void TestWindowKeys::mismatchedAddressesSendNothing_data()
{
    // The server answers every address typed, so a request would be seen;
    // "@" stands for its port.
    QTest::addColumn<QString>("prvni");
    QTest::addColumn<QString>("posledni");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("message");
    const QString at = "http://127.0.0.1:@";
    QTest::newRow("another folder") << at + "/gallery/img001.jpg" << at + "/comic/img025.jpg" << false << kUnclear;
    QTest::newRow("another name, by Enter") << at + "/gallery/img001.jpg" << at + "/gallery/p25.jpg" << true
                                            << kUnclear;
    QTest::newRow("another series altogether") << at + "/gallery/img001.jpg" << at + "/comic/p25.jpg" << false
                                               << kUnclear;
    QTest::newRow("another query") << at + "/get?set=a&f=img01.jpg" << at + "/get?set=b&f=img09.jpg" << false
                                   << kUnclear;
    // Both names reach the same loopback server and the paths fit one series, so only the host
    // differs.
    QTest::newRow("another host") << at + "/gallery/img001.jpg" << "http://localhost:@/gallery/img025.jpg" << false
                                  << kUnclear;
    // Folder, name and extension all differ here, yet just one box is expected: the extension is
    // reported before the unclear number.
    QTest::newRow("the extension's message first") << at + "/gallery/img001.jpg" << at + "/comic/p25.png" << true
                                                   << "Přípony souborů jsou rozdílné.";
}

// The rows expect the addresses to be refused before any request, with the window left ready for
// another try.
void TestWindowKeys::mismatchedAddressesSendNothing()
{
    QFETCH(QString, prvni);
    QFETCH(QString, posledni);
    QFETCH(bool, byEnter);
    // Fills the other fields with valid values, so the addresses are the only reason left for a
    // refusal.
    serve(2);
    // Works through pointers so that the fetched strings themselves get the port. The route is the
    // path plus the query if there is one, for instance /get?set=a&f=img01.jpg.
    for (QString* a : {&prvni, &posledni}) {
        a->replace('@', QString::number(server->port()));
        const QUrl url(*a);
        server->route(url.path() + (url.hasQuery() ? "?" + url.query() : QString()),
                      Reply::with(make_jpeg(QSize(8, 8))));
    }
    w->adresa1->setText(prvni);
    w->adresa2->setText(posledni);
    if (byEnter) {
        activate();
        w->adresa2->setFocus();
        QTest::keyClick(w->adresa2, Qt::Key_Return);
    } else {
        QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    }
    QFETCH(QString, message);
    // Compared without waiting: the box has to appear within the key press or click itself.
    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(boxes[0].caption, QString("Error"));
    // A request sent by mistake needs a moment to arrive; without this pause the next check could
    // pass too early.
    QTest::qWait(50);
    QVERIFY(server->requests().empty());
    QVERIFY(!w->stav_stahovani().stahovani_bezi);
    QCOMPARE(w->stahnout_obrazky->text(), kStart);
    QVERIFY(w->adresa1->isEnabled());
    QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());
}

void TestWindowKeys::failingOpenerGivesTheBox_data()
{
    // xdg-open's exit code, or -1 for no xdg-open at all (the offscreen
    // platform then has no way to open anything either).
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no program for the type") << 3 << kNoProgram;
    // Having no xdg-open at all must read the same to the user as an xdg-open that finds no
    // program.
    QTest::newRow("no xdg-open") << -1 << kNoProgram;
    QTest::newRow("the viewer failed") << 4
                                       << "Obrázek nelze otevřít: program pro tento typ souboru skončil s chybou.";
    // An empty reason means that no box is expected.
    QTest::newRow("opened") << 0 << "";
}

void TestWindowKeys::failingOpenerGivesTheBox()
{
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    // The pictures have to be on disk before there is a row to open.
    runJob(3);

    // An xdg-open of our own, first in PATH: it notes what it was asked to
    // open, opens folders and ends with the row's code for anything else.
    QTemporaryDir bin;
    const QString log = bin.filePath("asked");
    if (exitCode >= 0) {
        const QString script = bin.filePath("xdg-open");
        // The script's path to the log replaces %1 and the exit code %2, while printf's %s is left
        // alone because no digit follows the percent sign. A folder ends the script with 0 before
        // the row's code is reached.
        write_file(script, QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n[ -d \"$1\" ] && exit 0\nexit %2\n")
                               .arg(log)
                               .arg(exitCode)
                               .toUtf8());
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // PATH is replaced, not extended, so the system's own xdg-open cannot be found by mistake. The
    // script still runs, since it names /bin/sh in full and needs only what the shell has built
    // in.
    qputenv("PATH", QFile::encodeName(bin.path()));
    // Takes away the hook so that the program's real way of opening files is used.
    desktop::setOpenHook(nullptr);
    auto asked = [&] { return QString::fromUtf8(read_file(log)).split('\n', Qt::SkipEmptyParts); };

    // A double click, then "Zavřít": nothing more happens.
    answer = 1;
    QTest::mouseClick(w->vypis->viewport(), Qt::LeftButton, {}, cellCentre(2));
    QTest::mouseDClick(w->vypis->viewport(), Qt::LeftButton, {}, cellCentre(2));
    if (exitCode >= 0)
        QTRY_COMPARE(asked(), QStringList{savedPath(2)});
    if (reason.isEmpty()) {
        // There is no event to wait for when all goes well, so the test gives a late box time to
        // show itself.
        QTest::qWait(200);   // time for a failure to be reported, were there one
        QVERIFY(boxes.isEmpty());
        return;
    }
    QTRY_COMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString("Pixlovec"));
    QCOMPARE(boxes[0].text, reason + "\r" + savedPath(2));
    // The order of the captions gives answer its meaning: 1 chose "Zavřít" above, 0 chooses
    // "Otevřít složku" below.
    QCOMPARE(boxes[0].buttons, (QStringList{"Otevřít složku", "Zavřít"}));
    QCOMPARE(boxes[0].icon, BoxIcon::Error);

    // "Otevřít" from the row's menu, then "Otevřít složku": the folder is opened instead.
    answer = 0;
    // The action works on the current row, so row 3 has to be selected before it is triggered.
    w->set_vypis_row(3);
    w->Otevrit1->trigger();
    // With the script the folder opens and the count stays at 2. Without it, opening the folder
    // fails as well and brings a third box.
    QTRY_COMPARE(boxes.size(), exitCode >= 0 ? 2 : 3);
    QCOMPARE(boxes[1].text, reason + "\r" + savedPath(3));
    if (exitCode >= 0) {
        // The whole log in order: picture 2, picture 3, then the folder. Anything opened twice
        // would show up here.
        QTRY_COMPARE(asked(), (QStringList{savedPath(2), savedPath(3), QDir(dir->path()).absolutePath()}));
        QTest::qWait(200);
        QCOMPARE(boxes.size(), 2);
    } else {
        // Nothing opens the folder either.
        QCOMPARE(boxes[2].text, "Složku nelze otevřít: systém nemá program pro prohlížení složek.\r"
                                    + QDir(dir->path()).absolutePath());
        QVERIFY(boxes[2].buttons.isEmpty());
    }
}

void TestWindowKeys::enterInTheFields_data()
{
    // An index into the array in enterInTheFields; the rows and that array must keep the same
    // order.
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("starts");
    QTest::newRow("first address") << 0 << true;
    QTest::newRow("last address") << 1 << true;
    QTest::newRow("folder") << 2 << true;
    QTest::newRow("name") << 3 << true;
    QTest::newRow("width of the number") << 4 << false;
    QTest::newRow("first counter value") << 5 << false;
}

// Enter starts the job from the addresses, the folder and the name, but does nothing in the two
// number fields.
void TestWindowKeys::enterInTheFields()
{
    QFETCH(int, field);
    QFETCH(bool, starts);
    QLineEdit* fields[] = {w->adresa1, w->adresa2, w->kam_ulozit, w->nazev_souboru, w->delka_cisla,
                           w->pocitat_obrazky_od};
    serve(3);
    activate();
    fields[field]->setFocus();
    // Enter must leave the field's text as it was, whether or not it starts a job.
    const QString before = fields[field]->text();
    QTest::keyClick(fields[field], Qt::Key_Return);
    QCOMPARE(fields[field]->text(), before);
    if (!starts) {
        // Time for a job or a request to show itself before the checks that there is none.
        QTest::qWait(50);
        QVERIFY(boxes.isEmpty());
        QVERIFY(!w->stav_stahovani().stahovani_bezi);
        QVERIFY(server->requests().empty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    waitForFiles(3);
    QCOMPARE(w->vypis_cell(3, 1), QString("Stažen"));
}

void TestWindowKeys::enterThenEnterAgain()
{
    // A job started by Enter in a field leaves the focus on the button;
    // a repeated Enter there does not stop it, a later one does, and
    // another starts the next job.
    serve(3, true);
    activate();
    w->adresa1->setFocus();
    QTest::keyClick(w->adresa1, Qt::Key_Return);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    // The focus has to land on the button, because the repeated Enter of a held or bouncing key
    // goes wherever the focus is.
    QCOMPARE(QApplication::focusWidget(), w->stahnout_obrazky);
    QTest::keyClick(w->stahnout_obrazky, Qt::Key_Return);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    QCOMPARE(w->stahnout_obrazky->text(), kStop);
    // Only now can the first picture finish. Until here the job could not have ended by itself, so
    // the checks above really saw a running one.
    server->releaseStalls();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    waitForFiles(3);

    // The next series the same way: Enter in the first address.
    boxes.clear();
    // A new folder, set before serve copies its path into the field. In the old one three files
    // would already lie, and waitForFiles(2) would fail on the count.
    dir = std::make_unique<QTemporaryDir>();
    serve(2);
    w->adresa1->setFocus();
    QTest::keyClick(w->adresa1, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{kDone}, 10000);
    waitForFiles(2);

}

void TestWindowKeys::enterOnTheButtonStartsAndStops()
{
    serve(3, true);
    activate();
    w->stahnout_obrazky->setFocus();
    // The keypad's Enter is a different key code from Return; this test starts with one and stops
    // with the other, so both are covered.
    QTest::keyClick(w->stahnout_obrazky, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    // Makes sure the job is truly waiting on the server before it is stopped.
    QTRY_COMPARE(server->requestCount(prefix + "1.jpg"), 1);
    // Long enough for the next press to count as a deliberate stop; secondPressJustAfterStart
    // shows that one after 120 ms is ignored.
    QTest::qWait(450);
    QTest::keyClick(w->stahnout_obrazky, Qt::Key_Return);
    QVERIFY(!w->stav_stahovani().stahovani_bezi);
    QCOMPARE(w->vypis_cell(1, 1), QString("Zastaveno"));
    QCOMPARE(w->stahnout_obrazky->text(), kStart);
    // A stop the user asked for is shown in the row and on the button, without any message box.
    QVERIFY(boxes.isEmpty());
}

void TestWindowKeys::enterOnTheFolderButton()
{
    int asked = 0;
    // Answers in place of the folder dialog and counts the calls, so one Enter that pressed the
    // button twice would be noticed.
    desktop::setChooseFolderHook([&](const QString&) {
        ++asked;
        return QString("/tmp/chosen");
    });
    activate();
    w->vybrat_misto_tlacitko->setFocus();
    QTest::keyClick(w->vybrat_misto_tlacitko, Qt::Key_Return);
    QCOMPARE(asked, 1);
    QCOMPARE(w->kam_ulozit->text(), QString("/tmp/chosen"));
    QVERIFY(!w->stav_stahovani().stahovani_bezi);
}

void TestWindowKeys::menuKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    // A letter typed in the open menu, and the box its item shows; none: Escape.
    QTest::addColumn<int>("letter");
    QTest::addColumn<QString>("caption");
    // The menu column holds object names, by which menuKeys finds the menu among the window's
    // children.
    QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << "Program1" << 0 << "";
    QTest::newRow("Alt+N, then O") << int(Qt::Key_N) << int(Qt::AltModifier) << "Napoveda1" << int(Qt::Key_O)
                                   << "O aplikaci";
    QTest::newRow("Alt+N, then N") << int(Qt::Key_N) << int(Qt::AltModifier) << "Napoveda1" << int(Qt::Key_N)
                                   << "Návod";
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "Program1" << 0 << "";
}

void TestWindowKeys::menuKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    QFETCH(int, letter);
    QFETCH(QString, caption);
    activate();
    w->adresa1->setFocus();
    // The key goes to a text field on purpose: the menu has to open even while the user is typing.
    QTest::keyClick(w->adresa1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto* opened = w->findChild<QMenu*>(menu);
    QVERIFY(opened);
    QTRY_VERIFY(opened->isVisible());
    // The menu bar must also mark this menu as its active one, not merely have a popup on the
    // screen.
    QCOMPARE(w->menuBar()->activeAction(), opened->menuAction());
    if (letter == 0) {
        QTest::keyClick(opened, Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
        QVERIFY(boxes.isEmpty());
        return;
    }
    // Inside an open menu the letter alone chooses the item, with no Alt.
    QTest::keyClick(opened, Qt::Key(letter));
    QTRY_COMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, caption);
    QVERIFY(!opened->isVisible());
}

void TestWindowKeys::rowMenuFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void TestWindowKeys::rowMenuFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    runJob(3);
    activate();
    // The click fixes the current row at 2, so that Down has a known result, row 3.
    QTest::mouseClick(w->vypis->viewport(), Qt::LeftButton, {}, cellCentre(2));
    QTest::keyClick(w->vypis, Qt::Key_Down);
    QCOMPARE(w->vypis_row(), 3);
    // The preview has to follow the keyboard as it does the mouse: row 3 shows the picture 43 by
    // 30.
    QCOMPARE(w->nahled->picture().size(), pictureSize(3));
    QTest::keyClick(w->vypis, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(w->PopupMenu1->isVisible());
    // At the current row, under its name.
    const QRect row = w->vypis->visualRect(w->vypis->model()->index(2, 0));
    // The row's rectangle is relative to the viewport and the menu's position is global, hence the
    // mapping.
    QCOMPARE(w->PopupMenu1->pos(), w->vypis->viewport()->mapToGlobal(row.bottomLeft()));
    // Its items by their letters: "Otevřít" opens the row's image.
    QTest::keyClick(w->PopupMenu1, Qt::Key_O);
    QTRY_VERIFY(!w->PopupMenu1->isVisible());
    // Only the third path is expected, so the menu must act on the row reached by the key and not
    // on the one clicked first.
    QCOMPARE(opened, QStringList{savedPath(3)});
    QVERIFY(boxes.isEmpty());
}

void TestWindowKeys::ctrlCCopiesTheImage()
{
    runJob(3);
    activate();
    QTest::mouseClick(w->vypis->viewport(), Qt::LeftButton, {}, cellCentre(2));
    QCOMPARE(w->vypis_row(), 2);
    // Puts known text on the clipboard, so an earlier copy cannot pass for the result of this one.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(w->vypis, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied->hasImage());
    QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), pictureSize(2));
    // The copy carries the saved file's address beside the image itself, so both kinds of paste
    // have something to use.
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(savedPath(2))});

    // Ctrl+C in a field copies its text, as ever.
    w->adresa1->setFocus();
    w->adresa1->selectAll();
    QTest::keyClick(w->adresa1, Qt::Key_C, Qt::ControlModifier);
    // The table's Ctrl+C must not take the key away from a field that has the focus.
    QCOMPARE(QGuiApplication::clipboard()->text(), w->adresa1->text());
    QVERIFY(boxes.isEmpty());
}

void TestWindowKeys::secondPressJustAfterStart()
{
    // A habitual double click: the second click does not stop the job it started.
    serve(3, true);
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    // A gap typical of a double click. The first picture is held, so the job cannot have ended by
    // itself and the row must still say it is downloading.
    QTest::qWait(120);
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    QCOMPARE(w->stahnout_obrazky->text(), kStop);
    QCOMPARE(w->vypis_cell(1, 1), QString("Stahuje se"));

    // Stop pressed later acts at once.
    QTest::qWait(400);
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QVERIFY(!w->stav_stahovani().stahovani_bezi);
    QCOMPARE(w->vypis_cell(1, 1), QString("Zastaveno"));
    QCOMPARE(w->stahnout_obrazky->text(), kStart);
    QVERIFY(boxes.isEmpty());
}

void TestWindowKeys::closingMidJob_data()
{
    QTest::addColumn<bool>("midJob");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // No box is expected when idle, so the answer -1 is never put to use.
    QTest::newRow("idle") << false << -1 << true;
    QTest::newRow("mid-job, Pokračovat") << true << 1 << false;
    QTest::newRow("mid-job, Skončit") << true << 0 << true;
}

void TestWindowKeys::closingMidJob()
{
    QFETCH(bool, midJob);
    QFETCH(bool, closes);
    QFETCH(int, answer);
    // The fetched value hides the rig's member of the same name, hence this. It must be set before
    // close, because the question is answered inside that call.
    this->answer = answer;
    serve(3, midJob);
    if (midJob) {
        QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
        // The question is about a job in progress, so the first request must have reached the
        // server.
        QTRY_COMPARE(server->requestCount(prefix + "1.jpg"), 1);
    }
    // close tells whether the window accepted; choosing "Pokračovat" must refuse it and leave the
    // window visible.
    QCOMPARE(w->close(), closes);
    QCOMPARE(w->isVisible(), !closes);
    if (!midJob) {
        QVERIFY(boxes.isEmpty());
        return;
    }
    QCOMPARE(texts(), QStringList{kStillRunning});
    QCOMPARE(boxes[0].caption, QString("Pixlovec"));
    QCOMPARE(boxes[0].buttons, (QStringList{"Skončit", "Pokračovat"}));
    // Lets the held picture go on in both cases: after "Skončit" its late data must not produce a
    // file, after "Pokračovat" the job needs it to finish.
    server->releaseStalls();
    if (closes) {
        // Ended as before: the image in flight is dropped, nothing half-written is left.
        QVERIFY(!w->stav_stahovani().stahovani_bezi);
        QTest::qWait(100);
        QCOMPARE(texts(), QStringList{kStillRunning});
        QVERIFY(temp_files(dir->path()).isEmpty());
        QVERIFY(!QFile::exists(savedPath(1)));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{kStillRunning, kDone}), 10000);
    waitForFiles(3);
}

void TestWindowKeys::tabStopsShowTheirFocus()
{
    // Every stop looks different with the focus than without it.
    activate();
    // The expected tab order, starting after the first address, which therefore comes last as the
    // round closes.
    const QList<QWidget*> stops = {w->adresa2,       w->kam_ulozit,         w->vybrat_misto_tlacitko,
                                   w->nazev_souboru, w->delka_cisla,        w->pocitat_obrazky_od,
                                   w->stahnout_obrazky, w->delka_cisla_sipky, w->adresa1};
    w->adresa1->setFocus(Qt::TabFocusReason);
    QWidget* previous = nullptr;
    QImage withFocus;
    // One Tab more than there are stops. Each pass compares the stop just left with its picture
    // taken while focused, so the last stop, the first address, is checked only on the tenth pass,
    // when the focus is back on the second address.
    for (int i = 0; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (i < stops.size())
            QCOMPARE(now, stops[i]);
        if (previous)
            QVERIFY2(previous->grab().toImage() != withFocus, previous->metaObject()->className());
        previous = now;
        withFocus = now->grab().toImage();
    }

    // The arrows' own stop moves them with Up and Down.
    w->delka_cisla_sipky->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->delka_cisla_sipky, Qt::Key_Up);
    QTest::keyClick(w->delka_cisla_sipky, Qt::Key_Up);
    // Two steps up to 3 and one down to 2 count from a width of 1, which the window itself must
    // start with, as serve is not called here.
    QCOMPARE(w->delka_cisla->text(), QString("3"));
    QTest::keyClick(w->delka_cisla_sipky, Qt::Key_Down);
    QCOMPARE(w->delka_cisla->text(), QString("2"));
}

void TestWindowKeys::realAskingBox_data()
{
    // What is done in the real box, and the button the caller learns was chosen.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chosen");
    QTest::newRow("first button") << "Skončit" << 0;
    QTest::newRow("last button") << "Pokračovat" << 1;
    // Enter stands for the first button and Escape for the last, so Escape never ends a job by
    // accident.
    QTest::newRow("Enter") << "Enter" << 0;
    QTest::newRow("Escape") << "Escape" << 1;
}

void TestWindowKeys::realAskingBox()
{
    QFETCH(QString, action);
    // Without the hook a real box is shown instead of being recorded.
    message_box::setHook(nullptr);
    QStringList shown;
    // Has to be set up before ask, which returns only once the box is closed; the timer fires
    // while the box is waiting.
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            shown << b->text();
            // Every caption whole.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            // For the rows "Enter" and "Escape" no button carries that caption, so nothing is
            // clicked and the key below closes the box.
            if (b->text() == action)
                QTest::mouseClick(b, Qt::LeftButton);
        }
        if (action == "Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
    });
    const int chosen = message_box::ask(w.get(), "Pixlovec", kStillRunning, BoxIcon::Question,
                                        {"Skončit", "Pokračovat"});
    // Puts recording back, so that later boxes land in boxes again.
    message_box::setHook([this](const MessageBoxCall& c) { boxes << c; });
    // The order in which the buttons are found is not what is tested, so the captions are sorted
    // before they are compared.
    shown.sort();
    QCOMPARE(shown, (QStringList{"Pokračovat", "Skončit"}));
    QTEST(chosen, "chosen");
}

void TestWindowKeys::ctrlQQuitsWhenIdle()
{
    activate();
    // Queued for the event loop, since exec below blocks and the key has to arrive while it runs.
    QTimer::singleShot(0, w.get(), [this] { QTest::keyClick(w->adresa1, Qt::Key_Q, Qt::ControlModifier); });
    QTimer fallback;
    fallback.setSingleShot(true);
    // Ends a run in which Ctrl+Q did nothing. The code 1 tells it from a proper quit, which
    // returns 0.
    connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(boxes.isEmpty());
    QVERIFY(!w->isVisible());
}

void TestWindowKeys::ctrlQMidJobAsksThenQuitsWhenDone()
{
    // "Pokračovat" lets the job finish; Ctrl+Q then ends the program at once.
    serve(3, true);
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QTRY_COMPARE(server->requestCount(prefix + "1.jpg"), 1);
    activate();
    // Chooses "Pokračovat" in advance, as the question comes up inside the key press.
    answer = 1;
    QTimer::singleShot(0, w.get(), [this] {
        // A disabled field takes no keys, so while the job keeps the address disabled the button
        // receives them. The cast gives both branches one pointer type.
        QTest::keyClick(w->adresa1->isEnabled() ? w->adresa1 : static_cast<QWidget*>(w->stahnout_obrazky), Qt::Key_Q,
                        Qt::ControlModifier);
        // Released only after the key press has been dealt with, so the question is certain to
        // meet a running job.
        server->releaseStalls();
    });
    QTimer done;
    // Looks every 20 ms for the second box, the one that ends the job, and only then presses
    // Ctrl+Q again.
    connect(&done, &QTimer::timeout, w.get(), [this] {
        if (boxes.size() == 2)
            QTest::keyClick(w->adresa1, Qt::Key_Q, Qt::ControlModifier);
    });
    done.start(20);
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    // Exactly two boxes: the second Ctrl+Q, pressed with no job running, must not ask again.
    QCOMPARE(texts(), (QStringList{kStillRunning, kDone}));
    waitForFiles(3);
}

QTEST_MAIN(TestWindowKeys)
#include "tst_window_keys.moc"
