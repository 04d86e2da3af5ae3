// The listing's and the preview's actions after real jobs.

#include "app/message_box.h"
#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"

#include "fixtures.h"
#include "test_server.h"
#include "window_rig.h"

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs real download jobs against a test server, then works the listing and the preview with
// clicks, keys and menu actions and checks what is opened, previewed, copied or reported. Every
// test function starts with a window opened by init and ends with cleanup closing it. Most of them
// call runJob first, which serves the images, fills in the window and waits for the job to finish.
// The checks then read state shared through the inherited rig: the window `w`, the message boxes
// in `boxes` and the opened paths in `opened`.
class TestListingActions : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionsByRowStatus_data();
    void actionsByRowStatus();
    void rightClicks();
    void edgesOfTheListing();
    void copyPutsThePreviewOnTheClipboard();
    void defaultFolderGivesADoubledSeparator();
    void aFailedJobsRowsOpenItsOwnFiles();
    void metafiles_data();
    void metafiles();
    void damagedMetafileIsReported();

private:
    // `special` is keyed by image number from 1, and its reply replaces the default one whole,
    // body and status together.
    void runJob(const QString& folder, int count, const std::map<int, Reply>& special, bool waitForBox = true);
    QPoint cellCentre(int row) const;
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton);

    // A later job in the same test overwrites the entries of the same names, so this holds what
    // was served last, including the body of an error reply.
    std::map<QString, QByteArray> bodies;   // file name -> body
};

void TestListingActions::initTestCase()
{
    setUpRig();
}

void TestListingActions::init()
{
    // The names x1.jpg, x2.jpg and so on return in every job, so bodies left from the previous
    // test would pass for this one's.
    bodies.clear();
    openWindow();
}

void TestListingActions::cleanup()
{
    closeWindow();
}

void TestListingActions::runJob(const QString& folder, int count, const std::map<int, Reply>& special, bool waitForBox)
{
    // Static, so that every job in the whole run has addresses of its own (/s1/i1.jpg, then
    // /s2/i1.jpg) and a route left by an earlier job cannot answer a later one.
    static int series = 0;
    const QString prefix = QString("/s%1/i").arg(++series);
    for (int i = 1; i <= count; ++i) {
        Reply r;
        // The width tells the images apart: image 3 is 43 x 30. The hue must stay below 360, which
        // holds up to image 8 (320).
        r.body = make_jpeg(QSize(40 + i, 30), QColor::fromHsv(i * 40, 255, 200));
        if (special.count(i))
            r = special.at(i);
        server->route(prefix + QString::number(i) + ".jpg", r);
        bodies[QString("x%1.jpg").arg(i)] = r.body;
    }
    // Only the first and the last address are typed; the numbers between them are left for the job
    // to work out.
    type(server->url(prefix + "1.jpg"), server->url(prefix + QString::number(count) + ".jpg"));
    w->kam_ulozit->setText(folder);
    // Cleared before the start, so that the wait below sees only this job's box and callers can
    // count boxes from here.
    boxes.clear();
    start();
    if (waitForBox)
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 10000);
    // The box alone is not enough: callers click into the listing, which has to be enabled again.
    // A check that fails here returns from runJob only, and the calling test goes on.
    QTRY_VERIFY(w->vypis->isEnabled());
}

QPoint TestListingActions::cellCentre(int row) const
{
    // Rows count from 1 like the images, the model's from 0. The point is in the viewport's
    // coordinates, so clicks have to be sent to viewport() and not to the table itself.
    return w->vypis->visualRect(w->vypis->model()->index(row - 1, 1)).center();
}

void TestListingActions::clickRow(int row, Qt::MouseButton button)
{
    QTest::mouseClick(w->vypis->viewport(), button, {}, cellCentre(row));
}

void TestListingActions::actionsByRowStatus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("acts");
    QTest::newRow("downloaded") << 2 << "Stažen" << true;
    QTest::newRow("downloaded after it") << 4 << "Stažen" << true;
    // The second job gets its 404 at image 5 and stops there, which is why row 6 keeps an empty
    // status.
    QTest::newRow("failed") << 5 << "Nelze stáhnout" << false;
    QTest::newRow("never reached") << 6 << "" << false;
}

void TestListingActions::actionsByRowStatus()
{
    QFETCH(int, row);
    QFETCH(QString, status);
    QFETCH(bool, acts);

    runJob(dir->path(), 2, {});   // a finished job names the folder
    Reply missing;
    missing.status = 404;
    missing.body = "gone";
    runJob(dir->path(), 6, {{5, missing}});
    QCOMPARE(boxes.last().text, QString("Při stahování nastala chyba.\nServer odpověděl 404 (nenalezeno)"));
    QCOMPARE(w->vypis_cell(row, 1), status);

    const QString path = dir->path() + "/" + QString("x%1.jpg").arg(row);
    // Emptied first, so that a picture found after the click can only come from that click.
    w->nahled->clear();
    clickRow(row);
    QCOMPARE(w->vypis_row(), row);
    QCOMPARE(w->nahled->hasPicture(), acts);
    if (acts)
        QCOMPARE(w->nahled->picture().size(), QSize(40 + row, 30));

    // Three ways to open the current row: a double click, the menu's action and a click on the
    // preview. Each has to add the same path once, or nothing at all for a row that does not act.
    QTest::mouseDClick(w->vypis->viewport(), Qt::LeftButton, {}, cellCentre(row));
    w->Otevrit1->trigger();
    QTest::mouseClick(w->nahled, Qt::LeftButton);
    const QStringList expected = acts ? QStringList{path, path, path} : QStringList{};
    QCOMPARE(opened, expected);

    // Enter opens the same rows: a row whose file this job did not save
    // may name an older file.
    opened.clear();
    w->vypis->setFocus();
    QTest::keyClick(w->vypis, Qt::Key_Return);
    QCOMPARE(opened, acts ? QStringList{path} : QStringList{});
    // The one box is the job's own report; none of the clicks and keys above may add another.
    QVERIFY(boxes.size() == 1);
}

void TestListingActions::rightClicks()
{
    runJob(dir->path(), 4, {});
    // Another row than the one clicked next, so that the right click has to move the current row
    // itself.
    w->set_vypis_row(2);
    w->nahled->clear();
    clickRow(3, Qt::RightButton);
    QCOMPARE(w->vypis_row(), 3);
    QCOMPARE(w->nahled->picture().size(), QSize(43, 30));
    QTRY_VERIFY(w->PopupMenu1->isVisible());
    // Hidden again, or the next wait for the menu would be met by this one still standing open.
    w->PopupMenu1->hide();

    w->nahled->clear();
    clickRow(1, Qt::RightButton);
    QCOMPARE(w->vypis_row(), 3);   // row 1 is never made current by a right click
    QVERIFY(!w->nahled->hasPicture());
    QTRY_VERIFY(w->PopupMenu1->isVisible());
    w->PopupMenu1->hide();

    // A preview that fails is reported, and the menu is not shown.
    write_file(dir->filePath("x4.jpg"), "damaged");
    // Row 4 still counts as downloaded, but its file was overwritten after the job, so the preview
    // fails on reading it.
    clickRow(4, Qt::RightButton);
    QCOMPARE(w->vypis_row(), 4);
    // The job's own report and the one about the damaged file.
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.last().text.startsWith("JPEG error #"), qPrintable(boxes.last().text));
    QCOMPARE(boxes.last().caption, QString("Pixlovec"));
    QVERIFY(!w->PopupMenu1->isVisible());

    // Enter on the first row does nothing.
    w->set_vypis_row(1);
    w->vypis->setFocus();
    QTest::keyClick(w->vypis, Qt::Key_Return);
    // Nothing was cleared on the way, so this also shows that none of the right clicks opened a
    // file.
    QVERIFY(opened.isEmpty());
}

void TestListingActions::edgesOfTheListing()
{
    Reply missing;
    missing.status = 404;
    runJob(dir->path(), 3, {});   // a finished job names the folder
    // Leaves three rows that open and a fourth that does not; the last part of the test needs both
    // kinds.
    runJob(dir->path(), 4, {{4, missing}});
    QHeaderView* heading = w->vypis->horizontalHeader();
    const QPoint onHeading(50, heading->height() / 2);
    QWidget* cells = w->vypis->viewport();
    const int lastColumnEnd = w->vypis->columnViewportPosition(3) + w->vypis->columnWidth(3);
    // Without this strip the point beside row 2 would fall on a cell, and the checks below would
    // test an ordinary click.
    QVERIFY(lastColumnEnd < cells->width() - 2);   // a strip is left beside the cells
    // Level with row 2 while row 3 is the current one, so code that went by the height alone would
    // show itself by moving to row 2.
    const QPoint besideRow2(cells->width() - 2, cellCentre(2).y());
    const QPoint belowTheRows(50, cells->height() - 2);
    QCOMPARE(w->vypis->rowAt(belowTheRows.y()), -1);
    const QString path3 = dir->path() + "/x3.jpg";

    // Clicks there neither choose a row nor preview one; a right one shows the menu.
    w->set_vypis_row(3);
    w->nahled->clear();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, onHeading);
    // Whether this left click changed the row or the preview is seen in the first pass of the loop
    // below.
    QVERIFY(!w->PopupMenu1->isVisible());
    const std::pair<QWidget*, QPoint> outside[] = {
        {heading->viewport(), onHeading}, {cells, besideRow2}, {cells, belowTheRows}};
    for (const auto& [where, at] : outside) {
        QTest::mouseClick(where, Qt::RightButton, {}, at);
        QTRY_VERIFY(w->PopupMenu1->isVisible());
        w->PopupMenu1->hide();
        QCOMPARE(w->vypis_row(), 3);
        QVERIFY(!w->nahled->hasPicture());
    }
    QTest::mouseClick(cells, Qt::LeftButton, {}, besideRow2);
    QCOMPARE(w->vypis_row(), 3);
    QVERIFY(!w->nahled->hasPicture());

    // A double click there opens the current row, as one on a cell does.
    QTest::mouseDClick(heading->viewport(), Qt::LeftButton, {}, onHeading);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, belowTheRows);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, besideRow2);
    // Three times x3.jpg: the double click level with row 2 opens the current row too, not x2.jpg.
    QCOMPARE(opened, (QStringList{path3, path3, path3}));
    QCOMPARE(w->vypis_row(), 3);

    // ...and only a row that a double click on it would open.
    opened.clear();
    w->set_vypis_row(4);
    QCOMPARE(w->vypis_cell(4, 1), QString("Nelze stáhnout"));
    QTest::mouseDClick(heading->viewport(), Qt::LeftButton, {}, onHeading);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, belowTheRows);
    QVERIFY(opened.isEmpty());
}

void TestListingActions::copyPutsThePreviewOnTheClipboard()
{
    // The preview shows image 2 reduced; the clipboard gets it whole, and the file.
    Reply large;
    // Far larger than the other images, so that the preview has to reduce it and the copy can be
    // told from what is shown.
    large.body = make_jpeg(QSize(640, 480), Qt::darkGreen);
    runJob(dir->path(), 3, {{2, large}});
    clickRow(2);
    QVERIFY(w->nahled->hasPicture());
    QVERIFY(w->nahled->picture().width() < 640);
    w->Kopirovat1->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasImage());
    QCOMPARE(data->formats().first(), QString("application/x-qt-image"));   // offered as image/png first
    const QImage copied = qvariant_cast<QImage>(data->imageData());
    QCOMPARE(copied.size(), QSize(640, 480));
    // Both sides are brought to one format, so that a difference in how the pixels are stored does
    // not count.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), QImage(dir->filePath("x2.jpg")).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(dir->filePath("x2.jpg"))});

    // A metafile goes at its natural size (its frame's bounds are inclusive).
    write_file(dir->filePath("m.emf"), make_emf());
    // The result is an optional error text, so an empty one means that the picture was loaded.
    QVERIFY(!w->nahraj_nahled(dir->filePath("m.emf")));
    w->Kopirovat1->trigger();
    QCOMPARE(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).size(), QSize(199, 99));

    // An icon is copied as its picture too.
    const int before = int(boxes.size());
    write_file(dir->filePath("i.ico"), make_picture("ICO", QSize(32, 32)));
    QVERIFY(!w->nahraj_nahled(dir->filePath("i.ico")));
    w->Kopirovat1->trigger();
    QCOMPARE(int(boxes.size()), before);
    QCOMPARE(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).size(), QSize(32, 32));

    // Nothing previewed: the clipboard is left empty.
    w->nahled->clear();
    w->Kopirovat1->trigger();
    // An empty clipboard may give a null pointer or data without an image; both count as empty.
    const QMimeData* left = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!left || !left->hasImage());
}

void TestListingActions::defaultFolderGivesADoubledSeparator()
{
    // The folder ends in a separator and another is put before the file name, which gives "//".
    // The system reads that as one, so the file can still be read by this path.
    runJob(dir->path() + "/", 3, {});
    w->set_vypis_row(2);
    w->Otevrit1->trigger();
    QCOMPARE(opened, QStringList{dir->path() + "//x2.jpg"});
    QCOMPARE(read_file(opened[0]), bodies["x2.jpg"]);
}

void TestListingActions::aFailedJobsRowsOpenItsOwnFiles()
{
    // A finished job into another folder first: the failed job's rows still open their own files.
    QTemporaryDir earlier;
    runJob(earlier.path(), 3, {});
    Reply missing;
    missing.status = 404;
    // Both folders now hold an x2.jpg made with the same size and colour, so it is the path that
    // shows which job's file was opened.
    runJob(dir->path(), 3, {{3, missing}});
    QCOMPARE(w->vypis_cell(2, 1), QString("Stažen"));
    w->set_vypis_row(2);
    w->vypisDblClick();
    QCOMPARE(opened, QStringList{dir->path() + "/x2.jpg"});
    QCOMPARE(read_file(opened[0]), bodies["x2.jpg"]);
}

void TestListingActions::metafiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("emf") << "m.emf" << make_emf();
    // The ending is in capitals, so the loader may not depend on a lower-case one.
    QTest::newRow("wmf") << "m.WMF" << make_wmf();
}

void TestListingActions::metafiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    write_file(dir->filePath(name), bytes);
    const auto error = w->nahraj_nahled(dir->filePath(name));
    QVERIFY2(!error, qPrintable(error.value_or("")));
    const QImage picture = w->nahled->picture();
    QVERIFY(picture.width() >= 160);
    // The proportion is checked instead of the exact size, with room for rounding and inclusive
    // bounds: 199 x 99 gives 199 - 198 = 1.
    QVERIFY(qAbs(picture.width() - 2 * picture.height()) <= 4);   // 200 x 100
    // The middle is the red rectangle.
    QCOMPARE(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(Qt::red));

    w->Kopirovat1->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasImage());
    // Besides the pixels, a metafile is offered as a drawing that can be scaled.
    QVERIFY(data->data("image/svg+xml").contains("<svg"));
}

void TestListingActions::damagedMetafileIsReported()
{
    write_file(dir->filePath("d.emf"), make_emf().left(100));
    write_file(dir->filePath("d.png"), make_picture("PNG", QSize(8, 8)));
    // Loaded first, so that there is a picture for the failed load to leave in place.
    QVERIFY(!w->nahraj_nahled(dir->filePath("d.png")));
    const auto error = w->nahraj_nahled(dir->filePath("d.emf"));
    QVERIFY(error);
    QVERIFY2(error->startsWith("Invalid metafile"), qPrintable(*error));
    QCOMPARE(w->nahled->picture().size(), QSize(8, 8));   // the previous picture stays
}

// The tests use real widgets, so this main creates a QApplication. The .moc include after it is
// needed because the Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(TestListingActions)
#include "tst_listing_actions.moc"
