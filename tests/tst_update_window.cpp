// "Stáhnout nové obrázky" and "Historie sérií…" in the real window.

#include "app/historie_dialog.h"
#include "app/message_box.h"
#include "app/pixlovec_f.h"
#include "history/series_history.h"
#include "history/series_lock.h"

#include "fixtures.h"
#include "test_server.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

// Drives a real TForm1 against a local test server with five numbered pictures, and checks the
// fetching of new pictures, the history dialog and the lock on a series. A hook records message
// boxes in boxes, and the tests compare the recorded texts with what a job should report. The
// settings folder, the hook and the pictures are set up once and shared. Cleared settings, no
// history file, and a new server, folder and window are given to every test, so none sees what
// another stored.
class TestUpdateWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oldFolderWithHistoryOff();
    void updateAndHistoryDialog();
    void seriesHeldElsewhere();

private:
    void fill(const QString& a1, const QString& a2, const QString& folder);
    QStringList texts() const;

    QTemporaryDir settingsDir;
    std::vector<MessageBoxCall> boxes;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TForm1> w;
    std::vector<QByteArray> pictures;
};

void TestUpdateWindow::initTestCase()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Must come before the first QSettings is created, because a path set later does not reach
    // existing objects. It keeps the tests away from the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QStandardPaths::setTestModeEnabled(true);
    message_box::setHook([this](const MessageBoxCall& c) { boxes.push_back(c); });
    // The widths run from 11 to 15, so the five files differ in their bytes and a comparison shows
    // which picture ended up under which name.
    for (int i = 1; i <= 5; ++i)
        pictures.push_back(make_jpeg(QSize(10 + i, 10)));
}

void TestUpdateWindow::init()
{
    QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")).clear();
    QFile::remove(SeriesHistory::defaultPath());
    // SQLite in write-ahead mode keeps its -wal and -shm files beside the database. They are
    // removed along with it, so that nothing of the previous test's history is left.
    QFile::remove(SeriesHistory::defaultPath() + "-wal");
    QFile::remove(SeriesHistory::defaultPath() + "-shm");
    boxes.clear();
    server = std::make_unique<TestServer>();
    // Pictures are numbered from 1 and the vector from 0. p6.jpg gets no route, which makes 5 the
    // last number an update can find.
    for (int i = 1; i <= 5; ++i)
        server->route(QString("/w/p%1.jpg").arg(i), Reply::with(pictures[size_t(i - 1)]));
    dir = std::make_unique<QTemporaryDir>();
    w = std::make_unique<TForm1>();
    w->show();
}

void TestUpdateWindow::cleanup()
{
    // The window goes before the server, so a job that is still running never outlives the server
    // it talks to.
    w.reset();
    server.reset();
}

// Describes the series as a user would. The name x, width 3 and counter 1 give the files x001.jpg,
// x002.jpg and so on. An empty address or folder is set just the same, which is how a test empties
// the window.
void TestUpdateWindow::fill(const QString& a1, const QString& a2, const QString& folder)
{
    w->adresa1->setText(a1);
    w->adresa2->setText(a2);
    w->kam_ulozit->setText(folder);
    w->nazev_souboru->setText("x");
    w->delka_cisla->setText("3");
    w->pocitat_obrazky_od->setText("1");
}

// Gives the texts in the order in which the boxes came, so one comparison checks the wording, the
// number of boxes and their order.
QStringList TestUpdateWindow::texts() const
{
    QStringList out;
    for (const auto& b : boxes)
        out << b.text;
    return out;
}

// With history off, the update has only the fields and the files in the folder to go by. Numbers 1
// to 3 are there, so 4 and 5 are to be fetched.
void TestUpdateWindow::oldFolderWithHistoryOff()
{
    QSettings(QStringLiteral("Pixlovec"), QStringLiteral("Pixlovec")).setValue("history", false);
    // The number is padded with zeros to three places, 1 giving x001.jpg, to match the width that
    // fill() sets.
    for (int i = 1; i <= 3; ++i)
        write_file(dir->filePath(QString("x%1.jpg").arg(i, 3, 10, QChar('0'))), pictures[size_t(i - 1)]);
    fill(server->url("/w/p1.jpg"), server->url("/w/p3.jpg"), dir->path());
    QVERIFY(w->StahnoutNove1->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    w->StahnoutNove1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Staženy 2 nové obrázky (č. 4–5)."}, 10000);
    // The second address moves on from p3 to p5, so the fields describe the series as it now
    // stands.
    QCOMPARE(w->adresa2->text(), server->url("/w/p5.jpg"));
    QCOMPARE(read_file(dir->filePath("x004.jpg")), pictures[3]);
    QCOMPARE(read_file(dir->filePath("x005.jpg")), pictures[4]);
    // Row 0 holds the headings, so the first picture fetched is in row 1.
    QCOMPARE(w->vypis_cell(1, 0), QString("x004.jpg"));
    QCOMPARE(w->vypis_cell(2, 0), QString("x005.jpg"));
    // p2.jpg lies within the range already in the folder, so no request for it may reach the
    // server.
    QCOMPARE(server->requestCount("/w/p2.jpg"), 0);
    QVERIFY(!QFile::exists(SeriesHistory::defaultPath()));
}

void TestUpdateWindow::seriesHeldElsewhere()
{
    fill(server->url("/w/p1.jpg"), server->url("/w/p3.jpg"), dir->path());
    // These must be the same values as fill() puts into the window: the lock is taken for the
    // series they describe.
    const VstupyOkna fields{server->url("/w/p1.jpg"), server->url("/w/p3.jpg"), dir->path(), "1", 3, "x"};
    // The test itself is the other holder, so the PID in the message is its own.
    const QString busy = QString("Tato série se právě stahuje v jiném procesu (PID %1).").arg(QCoreApplication::applicationPid());
    {
        // Another holder of the series, as another process would be: Start
        // and the update fetch nothing and say so.
        auto held = takeSeriesLock(fields);
        // The result is a variant: the lock, or Held when somebody else has it. std::get throws on
        // the wrong alternative, and the check also demands a lock that is not null.
        QVERIFY(std::get<std::unique_ptr<SeriesLock>>(held));
        w->stahnout_obrazky->click();
        // Compared without waiting: the refusal has to be there when click() returns.
        QCOMPARE(texts(), QStringList{busy});
        w->StahnoutNove1->trigger();
        QCOMPARE(texts(), (QStringList{busy, busy}));
        QVERIFY(!w->stav_stahovani().stahovani_bezi);
        QCOMPARE(server->requests().size(), size_t(0));
        QVERIFY(w->adresa1->isEnabled());
    }
    // Let go: the job runs, holds the series while it runs, and lets it go at its end.
    boxes.clear();
    // The answer for p3.jpg stalls until releaseStalls(), which keeps the job running for as long
    // as the lock is being examined.
    server->route("/w/p3.jpg", Reply::with(pictures[2], Reply::Fault::PauseDuring, 10));
    w->stahnout_obrazky->click();
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount("/w/p3.jpg"), 1, 10000);
    QVERIFY(std::holds_alternative<SeriesLock::Held>(takeSeriesLock(fields)));
    server->releaseStalls();
    QTRY_VERIFY_WITH_TIMEOUT(!w->stav_stahovani().stahovani_bezi, 10000);
    // The lock returned here is a temporary and is released at the end of the statement.
    QVERIFY(std::get<std::unique_ptr<SeriesLock>>(takeSeriesLock(fields)));
}

// The steps build on each other: three pictures are downloaded, the update adds two, another finds
// none, and the dialog then has to show the sum of these runs.
void TestUpdateWindow::updateAndHistoryDialog()
{
    fill(server->url("/w/p1.jpg"), server->url("/w/p3.jpg"), dir->path());
    w->stahnout_obrazky->click();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Všechny obrázky byly staženy."}, 10000);
    boxes.clear();
    w->StahnoutNove1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Staženy 2 nové obrázky (č. 4–5)."}, 10000);
    QTRY_VERIFY(!w->stav_stahovani().stahovani_bezi);
    boxes.clear();
    w->StahnoutNove1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{"Žádné nové obrázky. Poslední je stále č. 5."}, 10000);

    // The series remembered: opened into the fields of a window emptied meanwhile.
    fill(QString(), QString(), QString());
    w->HistorieSerii1->trigger();
    // trigger() returns while the dialog is open, so the test works with it directly. It is found
    // by its object name as a child of the window.
    auto* dialog = w->findChild<HistorieDialog*>("HistorieDialog");
    QVERIFY(dialog);
    // Three runs of the same series make one row, not three.
    QCOMPARE(dialog->tabulka->rowCount(), 1);
    QCOMPARE(dialog->tabulka->item(0, 2)->text(), QString("5"));
    QCOMPARE(dialog->tabulka->item(0, 3)->text(), QString("5"));
    // Run under LC_ALL=C: the last run in Czech words, no English month.
    const QString when = dialog->tabulka->item(0, 4)->text();
    // včera is accepted too, since midnight may pass between the run and this check.
    QVERIFY2(QRegularExpression("^(dnes|včera) \\d{1,2}:\\d\\d$").match(when).hasMatch(), qPrintable(when));
    const QString full = dialog->tabulka->item(0, 4)->toolTip();
    QVERIFY2(QRegularExpression("^\\d{1,2}\\. \\d{1,2}\\. \\d{4} \\d{1,2}:\\d\\d$").match(full).hasMatch(), qPrintable(full));
    for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        QVERIFY2(!when.contains(month) && !full.contains(month), qPrintable(full));
    dialog->filtr->setText("no such folder");
    // The filter hides the row and does not remove it, so row 0 can be selected again once the
    // filter is cleared.
    QVERIFY(dialog->tabulka->isRowHidden(0));
    dialog->filtr->clear();
    dialog->tabulka->selectRow(0);
    dialog->otevrit->click();
    QCOMPARE(w->adresa1->text(), server->url("/w/p1.jpg"));
    // p5, not the p3 typed at the start: the remembered series was moved on by the update.
    QCOMPARE(w->adresa2->text(), server->url("/w/p5.jpg"));
    // The folder comes back in canonical form, so the expected path has its symbolic links
    // resolved as well.
    QCOMPARE(w->kam_ulozit->text(), QFileInfo(dir->path()).canonicalFilePath());
    QCOMPARE(w->nazev_souboru->text(), QString("x"));
    QCOMPARE(w->delka_cisla->text(), QString("3"));

    // Forgotten: the files stay.
    w->HistorieSerii1->trigger();
    dialog = w->findChild<HistorieDialog*>("HistorieDialog");
    QTRY_VERIFY(dialog);
    dialog->tabulka->selectRow(0);
    dialog->odebrat->click();
    QCOMPARE(dialog->tabulka->rowCount(), 0);
    QVERIFY(QFile::exists(dir->filePath("x005.jpg")));
}

QTEST_MAIN(TestUpdateWindow)
#include "tst_update_window.moc"
