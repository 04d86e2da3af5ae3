// "Náhledy série" in the real window on the offscreen platform: the cells
// of a job with a gap, a copy and a failure; moving a file to the trash and
// an update that then leaves it alone; "Stáhnout znovu" fetching exactly
// the cell asked for; the verdicts of the check of a folder; and every
// cell's words whole at every size.

#include "window_rig.h"

#include "fixtures.h"

#include "app/historie_dialog.h"
#include "app/nahled_widget.h"
#include "app/nahledy_delegate.h"
#include "app/nahledy_okno.h"
#include "thumbs/thumbnail_cache.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

class TestGridWindow : public QObject, private WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }
    void jobWithGapsGivesItsCells();
    void cellsFillInWhileTheJobWaits();
    void openedAfterTheJobLaysOutItsCells();
    void cellSizeIsKeptForTheNextSession();
    void trashedFileIsLeftAloneByAnUpdate();
    void fetchAgainFetchesExactlyTheCell();
    void checkedFolderShowsVerdictsAndGaps();
    void textsWholeAtEverySize();

private:
    // p1–p5 on the server: p3 missing, p4 failing, p5 the same picture as p2.
    void serverWithGaps();
    // The job of p1–p5 into x001–x005, run to its end with the grid open.
    void runJob();
    NahledyOkno& grid() { return *w->nahledy(); }
    QStringList cells();

    QTemporaryDir cacheDir;
    std::vector<QByteArray> pictures;
};

void TestGridWindow::initTestCase()
{
    // The thumbnails go to a cache of the test's own.
    QVERIFY(cacheDir.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheDir.path()));
    setUpRig();
}

QStringList TestGridWindow::cells()
{
    QStringList out;
    NahledyModel& m = grid().model();
    for (int i = 0; i < m.count(); ++i) {
        const QModelIndex index = m.index(i);
        out << index.data(Qt::DisplayRole).toString() + " | " + index.data(Qt::UserRole).toString();
    }
    return out;
}

void TestGridWindow::serverWithGaps()
{
    pictures.clear();
    for (int i = 1; i <= 5; ++i)
        pictures.push_back(make_jpeg(QSize(300 + 10 * i, 200), QColor(40 * i, 100, 0)));
    server->route("/s/p1.jpg", Reply::with(pictures[0]));
    server->route("/s/p2.jpg", Reply::with(pictures[1]));
    Reply gone;
    gone.status = 404;
    gone.body = "no such picture";
    server->route("/s/p3.jpg", gone);
    Reply broken;
    broken.status = 500;
    broken.body = "server error";
    server->route("/s/p4.jpg", broken);
    server->route("/s/p5.jpg", Reply::with(pictures[1]));
    setting("retries", 0);
    setting("on_error", "skip");
    type(server->url("/s/p1.jpg"), server->url("/s/p5.jpg"), "x", 3, 1);
}

void TestGridWindow::runJob()
{
    serverWithGaps();
    // Opened before the job: its cells fill in as the images end.
    QCOMPARE(w->NahledySerie1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    w->NahledySerie1->trigger();
    QVERIFY(grid().isVisible());
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    boxes.clear();
}

void TestGridWindow::jobWithGapsGivesItsCells()
{
    runJob();
    QCOMPARE(cells(), (QStringList{
                          "č. 1 | x001.jpg",
                          "č. 2 | x002.jpg",
                          "č. 3 – chybí (404) | x003.jpg",
                          "č. 4 – nepodařilo se stáhnout | x004.jpg",
                          "č. 5 – stejný jako č. 2 | x005.jpg",
                      }));
    // The saved ones get their thumbnails, written to the shared cache.
    QTRY_VERIFY_WITH_TIMEOUT(grid().model().thumbnail(0) && grid().model().thumbnail(1), 10000);
    QVERIFY(!grid().model().thumbnail(2));
    QCOMPARE(grid().model().thumbnail(0)->size(), QSize(128, 82));
    const QString x1 = dir->filePath("x001.jpg");
    QVERIFY(QFile::exists(thumbnailPath(thumbnailRoot(), thumbnailUri(x1), ThumbSize::Normal)));

    // A click previews in the main window; Enter opens; a failed cell offers only a fetch.
    grid().selectCell(1);
    QVERIFY(w->nahled->hasPicture());
    QTest::keyClick(grid().mrizka, Qt::Key_Return);
    QCOMPARE(opened, QStringList{QFileInfo(dir->filePath("x002.jpg")).absoluteFilePath()});
    QVERIFY(grid().do_kose->isEnabled());
    QVERIFY(!grid().stahnout_znovu->isEnabled());
    grid().selectCell(3);
    QVERIFY(!grid().otevrit->isEnabled());
    QVERIFY(!grid().do_kose->isEnabled());
    QVERIFY(grid().stahnout_znovu->isEnabled());

    // Ctrl+C: one picture as itself and its file; two as their files.
    grid().selectCell(0);
    QTest::keyClick(grid().mrizka, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied->hasImage());
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(QFileInfo(x1).absoluteFilePath())});
    QTest::keyClick(grid().mrizka, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(grid().selectedCells(), (std::vector<int>{0, 1}));
    QTest::keyClick(grid().mrizka, Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!copied->hasImage());
    QCOMPARE(copied->urls().size(), 2);

    // Ctrl+plus and minus within 64–256 px; the large thumbnails above 128.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(grid().mrizka, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(grid().velikost->value(), 256);
    QTRY_VERIFY_WITH_TIMEOUT(grid().model().thumbnail(0) && grid().model().thumbnail(0)->width() == 256, 10000);
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(grid().mrizka, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(grid().velikost->value(), 64);
    QCOMPARE(grid().mrizka->gridSize().width(), 64 + 2 * NahledyDelegate::kPad);
    QVERIFY(boxes.isEmpty());
}

void TestGridWindow::cellsFillInWhileTheJobWaits()
{
    // p1 and p2 come at once, p3 not before the job is stopped: the first two
    // cells show their pictures while the job still waits on the third.
    pictures = {make_jpeg(QSize(120, 80), Qt::red), make_jpeg(QSize(120, 80), Qt::blue),
                make_jpeg(QSize(120, 80), Qt::green)};
    server->route("/w/p1.jpg", Reply::with(pictures[0]));
    server->route("/w/p2.jpg", Reply::with(pictures[1]));
    server->route("/w/p3.jpg", Reply::with(pictures[2], Reply::Fault::StallBefore));
    type(server->url("/w/p1.jpg"), server->url("/w/p3.jpg"), "w", 3, 1);
    w->NahledySerie1->trigger();
    start();
    QTRY_VERIFY_WITH_TIMEOUT(grid().model().thumbnail(0) && grid().model().thumbnail(1), 10000);
    QVERIFY(w->stav_stahovani().stahovani_bezi);
    QCOMPARE(cells().first(2), (QStringList{"č. 1 | w001.jpg", "č. 2 | w002.jpg"}));
    pressStop();
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    QCOMPARE(cells().last(), QString("č. 3 – zastaveno | w003.jpg"));
}

void TestGridWindow::openedAfterTheJobLaysOutItsCells()
{
    // A job with the window closed, names longer than a cell is wide: the
    // window lays its cells out when it opens, with the names whole.
    serverWithGaps();
    const QString base = "kapitola_prvni_strana_";
    type(server->url("/s/p1.jpg"), server->url("/s/p5.jpg"), base, 3, 1);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    w->NahledySerie1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&grid()));
    QCOMPARE(cells().first(), "č. 1 | " + base + "001.jpg");
    const NahledyDelegate& d = grid().delegate();
    QCOMPARE(grid().mrizka->gridSize(), d.cellSize());
    QVERIFY(fitsWhole(d.nameFont(), base + "005.jpg", QSize(d.nameWidth(), d.nameHeight()), true));
    QTRY_VERIFY_WITH_TIMEOUT(grid().model().thumbnail(0) && grid().model().thumbnail(1), 10000);
}

void TestGridWindow::cellSizeIsKeptForTheNextSession()
{
    w->NahledySerie1->trigger();
    grid().velikost->setValue(192);
    QCOMPARE(grid().delegate().side(), 192);
    // The next session: a new window with the settings as they are.
    w.reset();
    w = std::make_unique<TForm1>();
    w->show();
    QCOMPARE(grid().velikost->value(), 192);
    QCOMPARE(grid().delegate().side(), 192);
}

void TestGridWindow::trashedFileIsLeftAloneByAnUpdate()
{
    runJob();
    const QString x1 = dir->filePath("x001.jpg");
    grid().selectCell(0);
    grid().do_kose->trigger();
    QVERIFY(!QFile::exists(x1));
    const QString trashed = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/x001.jpg";
    QCOMPARE(read_file(trashed), pictures[0]);
    QCOMPARE(cells().front(), QString("č. 1 – v koši | x001.jpg"));

    // An update asks about none of the saved or trashed ones again.
    const int firstAsked = server->requestCount("/s/p1.jpg");
    QCOMPARE(firstAsked, 1);
    w->StahnoutNove1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    QCOMPARE(server->requestCount("/s/p1.jpg"), firstAsked);
    QVERIFY(!QFile::exists(x1));

    // The history's series in the grid: its trashed number says so.
    w->HistorieSerii1->trigger();
    auto* dialog = w->findChild<HistorieDialog*>("HistorieDialog");
    QVERIFY(dialog);
    dialog->tabulka->selectRow(0);
    QVERIFY(dialog->nahledy->isEnabled());
    dialog->nahledy->click();
    QVERIFY(grid().isVisible());
    QVERIFY(grid().model().count() >= 5);
    QCOMPARE(grid().model().index(0).data().toString(), QString("č. 1 – v koši"));
    QCOMPARE(grid().model().index(1).data().toString(), QString("č. 2"));
}

void TestGridWindow::fetchAgainFetchesExactlyTheCell()
{
    runJob();
    const int before = int(server->requests().size());
    server->route("/s/p4.jpg", Reply::with(pictures[3]));
    grid().selectCell(3);
    grid().stahnout_znovu->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    QCOMPARE(int(server->requests().size()), before + 1);
    QCOMPARE(server->requestCount("/s/p4.jpg"), 2);
    QCOMPARE(read_file(dir->filePath("x004.jpg")), pictures[3]);
    // The other cells stay as the job left them.
    QCOMPARE(cells(), (QStringList{
                          "č. 1 | x001.jpg",
                          "č. 2 | x002.jpg",
                          "č. 3 – chybí (404) | x003.jpg",
                          "č. 4 | x004.jpg",
                          "č. 5 – stejný jako č. 2 | x005.jpg",
                      }));
}

void TestGridWindow::checkedFolderShowsVerdictsAndGaps()
{
    const QByteArray one = make_jpeg(QSize(40, 30), Qt::red);
    const QByteArray two = make_jpeg(QSize(40, 30), Qt::blue);
    write_file(dir->filePath("x001.jpg"), one);
    write_file(dir->filePath("x002.jpg"), two.left(two.size() / 2));
    write_file(dir->filePath("x004.jpg"), two);
    type(server->url("/s/p1.jpg"), server->url("/s/p4.jpg"), "x", 3, 1);
    w->NahledySerie1->trigger();
    w->ZkontrolovatSlozku1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    QCOMPARE(cells(), (QStringList{
                          "č. 1 | x001.jpg",
                          "č. 2 – poškozený | x002.jpg",
                          "č. 3 – není ve složce | ",
                          "č. 4 | x004.jpg",
                      }));
    grid().selectCell(1);
    QVERIFY(grid().stahnout_znovu->isEnabled());
}

void TestGridWindow::textsWholeAtEverySize()
{
    runJob();
    // The longest words a cell can have, with a long number.
    CellFacts longest{1234567, CellState::Failed, {}, std::nullopt};
    const QStringList texts{cellText(longest), cellText({1234567, CellState::Copy, {}, 1234566}),
                            cellText({1234567, CellState::Missing, FailureReason::status(404), std::nullopt}),
                            cellText({1234567, CellState::Unknown, {}, std::nullopt})};
    for (int side = 64; side <= 256; side += 16) {
        grid().setSide(side);
        const NahledyDelegate& d = grid().delegate();
        const QSize inner(side - 2 * NahledyDelegate::kPad, side - 2 * NahledyDelegate::kPad);
        for (const QString& t : texts) {
            const QFont f = d.stateFont(t);
            QVERIFY2(f.pixelSize() >= 8, qPrintable(QString("%1 px: %2").arg(side).arg(t)));
            QVERIFY2(fitsWhole(f, t, inner), qPrintable(QString("%1 px: %2").arg(side).arg(t)));
        }
        QVERIFY2(fitsWhole(d.nameFont(), "x005.jpg", QSize(d.nameWidth(), d.nameHeight()), true), qPrintable(QString::number(side)));
        QVERIFY(d.nameFont().pixelSize() >= 8);
        QCOMPARE(grid().mrizka->gridSize(), d.cellSize());
    }
}

QTEST_MAIN(TestGridWindow)
#include "tst_grid_window.moc"
