// Program → "Zkontrolovat složku" in the real window: a folder with a picture
// cut short and a placeholder's copy, "Stáhnout poškozené znovu" fetching
// exactly those, the listing's actions on the checked files, and Stop.

#include "window_rig.h"

#include "fixtures.h"

#include "app/nahled_widget.h"
#include "app/vypis_model.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestCheckWindow : public QObject, private WindowRig {
    Q_OBJECT
private slots:
    void initTestCase() { setUpRig(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }
    void findsDamagedAndFetchesThemAgain();
    void listingActionsOnCheckedFiles();
    void stopLeavesWindowUsable();

private:
    // Five pictures on the server; x001–x005 in the folder, number 3 cut
    // short and number 5 the same as number 2.
    void damagedFolder();
    QString status(int row) const { return w->vypis_cell(row, 1); }
    QString tip(int row) const { return w->vypis_data->tip(row - 1); }

    std::vector<QByteArray> pictures;
};

void TestCheckWindow::damagedFolder()
{
    pictures.clear();
    for (int i = 1; i <= 5; ++i) {
        pictures.push_back(make_jpeg(QSize(20 + i, 10), QColor(40 * i, 0, 0)));
        server->route(QString("/s/p%1.jpg").arg(i), Reply::with(pictures.back()));
    }
    for (int i = 1; i <= 5; ++i)
        write_file(dir->filePath(QString("x%1.jpg").arg(i, 3, 10, QChar('0'))), pictures[size_t(i - 1)]);
    write_file(dir->filePath("x003.jpg"), pictures[2].left(pictures[2].size() / 2));
    write_file(dir->filePath("x005.jpg"), pictures[1]);
    type(server->url("/s/p1.jpg"), server->url("/s/p5.jpg"), "x", 3, 1);
}

void TestCheckWindow::findsDamagedAndFetchesThemAgain()
{
    damagedFolder();
    QVERIFY(w->ZkontrolovatSlozku1->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_K));
    QVERIFY(!w->StahnoutPoskozene1->isEnabled());
    w->ZkontrolovatSlozku1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
    QCOMPARE(boxes[0].text, QString("Zkontrolováno 5 souborů: 3 v pořádku, 1 poškozený, 1 zástupný."));
    QCOMPARE(boxes[0].buttons, (QStringList{"Stáhnout poškozené znovu", "Zavřít"}));
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    QCOMPARE(w->prubeh_stahovani_info2->text(), QString("Zkontrolováno 5 souborů."));
    QVERIFY(w->nahled->hasPicture());
    QCOMPARE(w->vypis_rows(), 6);
    const QStringList expected{"V pořádku", "V pořádku", "Poškozený", "V pořádku", "Zástupný"};
    for (int row = 1; row <= 5; ++row) {
        QCOMPARE(w->vypis_cell(row, 0), QString("x%1.jpg").arg(row, 3, 10, QChar('0')));
        QCOMPARE(status(row), expected[row - 1]);
    }
    QCOMPARE(w->vypis_cell(3, 2), QString::number(pictures[2].size() / 2));
    QCOMPARE(tip(3), QString("Obrázek je neúplný nebo poškozený"));
    QCOMPARE(tip(5), QString("Stejný obrázek jako č. 2 (zástupný obrázek?)"));
    QCOMPARE(tip(1), QString());
    QVERIFY(server->requests().empty());

    // From the listing's menu, after the box was closed.
    QVERIFY(w->StahnoutPoskozene1->isEnabled());
    boxes.clear();
    w->StahnoutPoskozene1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
    QCOMPARE(boxes[0].text, QString("Zkontrolováno 5 souborů: 5 v pořádku, 0 poškozených, 0 zástupných."));
    QVERIFY(boxes[0].buttons.isEmpty());
    QCOMPARE(server->requestCount("/s/p3.jpg"), 1);
    QCOMPARE(server->requestCount("/s/p5.jpg"), 1);
    QCOMPARE(int(server->requests().size()), 2);
    QCOMPARE(read_file(dir->filePath("x003.jpg")), pictures[2]);
    QCOMPARE(read_file(dir->filePath("x005.jpg")), pictures[4]);
    for (int row = 1; row <= 5; ++row)
        QCOMPARE(status(row), QString("V pořádku"));
    QVERIFY(!w->StahnoutPoskozene1->isEnabled());

    // Damaged again, and fetched again from the box's own button: a fetch that
    // brings a damaged file once more leaves the one in the folder as it was.
    write_file(dir->filePath("x002.jpg"), pictures[1].left(40));
    server->route("/s/p2.jpg", Reply::with(pictures[1].left(pictures[1].size() - 10)));
    setting("retries", 0);
    boxes.clear();
    int asked = 0;   // the first box's offer taken, the next one's declined
    message_box::setAnswerHook([&asked](const MessageBoxCall&) { return asked++ == 0 ? 0 : 1; });
    w->ZkontrolovatSlozku1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 3, 10000);
    QCOMPARE(boxes[0].text, QString("Zkontrolováno 5 souborů: 4 v pořádku, 1 poškozený, 0 zástupných."));
    QCOMPARE(boxes[2].text, QString("Zkontrolováno 5 souborů: 4 v pořádku, 1 poškozený, 0 zástupných."));
    QCOMPARE(read_file(dir->filePath("x002.jpg")), pictures[1].left(40));
    QCOMPARE(server->requestCount("/s/p1.jpg"), 0);
}

void TestCheckWindow::listingActionsOnCheckedFiles()
{
    damagedFolder();
    w->ZkontrolovatSlozku1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
    boxes.clear();

    // A row in order previews (as the selection moves to it) and opens as a downloaded one does.
    w->set_vypis_row(2);
    QVERIFY(boxes.isEmpty());
    QVERIFY(w->nahled->hasPicture());
    w->vypisDblClick();
    QCOMPARE(opened, QStringList{QDir::toNativeSeparators(QFileInfo(dir->filePath("x002.jpg")).absoluteFilePath())});

    // A damaged one gets the preview's usual error.
    w->set_vypis_row(3);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith("JPEG error #"), qPrintable(boxes[0].text));
    QVERIFY(!w->nahled->hasPicture());

    // A placeholder's copy is a picture too.
    boxes.clear();
    w->set_vypis_row(5);
    QVERIFY(boxes.isEmpty());
    QVERIFY(w->nahled->hasPicture());
}

void TestCheckWindow::stopLeavesWindowUsable()
{
    const QByteArray picture = make_jpeg(QSize(64, 48));
    for (int i = 1; i <= 3000; ++i) {
        // A comment after the start marker makes each file a picture of its own.
        QByteArray bytes = picture;
        bytes.insert(2, QByteArray("\xFF\xFE\x00\x08", 4) + QByteArray::number(100000 + i));
        write_file(dir->filePath(QString("x%1.jpg").arg(i, 4, 10, QChar('0'))), bytes);
    }
    for (int i = 1; i <= 3; ++i)
        server->route(QString("/j/p%1.jpg").arg(i), Reply::with(make_jpeg(QSize(10 + i, 10))));
    type(server->url("/j/p1.jpg"), server->url("/j/p3.jpg"), "x", 4, 1);
    w->ZkontrolovatSlozku1->trigger();
    QCOMPARE(w->stahnout_obrazky->text(), QString("Zastavit stahování"));
    QVERIFY(!w->ZkontrolovatSlozku1->isEnabled());
    QTest::mouseClick(w->stahnout_obrazky, Qt::LeftButton);
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    QTRY_COMPARE(w->prubeh_stahovani_info2->text(), QString("Kontrola byla zastavena."));
    QTest::qWait(100);
    QVERIFY(boxes.isEmpty());
    int checked = 0;
    for (int row = 1; row < w->vypis_rows(); ++row)
        checked += !status(row).isEmpty();
    QVERIFY2(checked < 3000, qPrintable(QString::number(checked)));

    // A job after it, in the same window; its listing is its own.
    w->nazev_souboru->setText("y");
    start();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Všechny obrázky byly staženy."}, 10000);
    QCOMPARE(w->vypis_cell(1, 0), QString("y0001.jpg"));
    QCOMPARE(w->vypis_cell(1, 1), QString("Stažen"));

    // And a whole check after that.
    boxes.clear();
    w->nazev_souboru->setText("y");
    w->ZkontrolovatSlozku1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Zkontrolovány 3 soubory: 3 v pořádku, 0 poškozených, 0 zástupných."}, 10000);
}

QTEST_MAIN(TestCheckWindow)
#include "tst_check_window.moc"
