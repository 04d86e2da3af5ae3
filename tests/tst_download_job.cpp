// The job's decisions, driven through its two narrow interfaces with fakes.

#include "job/download_job.h"
#include "words/failure_text.h"
#include "words/job_screen.h"
#include "words/souhrn.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// One object plays the job's view, the screen the words are written to and the timers, so a test
// reads everything the job did to the window from one place. Nothing here acts by itself: a timer
// or pause asked for is only recorded, and the test delivers it.
struct FakeView : JobView, JobScreen, JobTimers {
    VstupyOkna v;
    // Keyed by row and column and sparse: only cells that were written are present, which lets a
    // test ask whether the listing is empty.
    std::map<std::pair<qint64, int>, QString> cells;
    // The count includes row 0, the heading, so 11 leaves rows 1 to 10 for images.
    qint64 rows = 11;
    bool locked = false;
    QString info, info2;
    qint64 barMax = 0, barPos = 0;
    // The three kinds of box share one list, so comparing the whole list checks the kind, the
    // text, the order and that no further box appeared.
    QStringList boxes;   // "caption: text"
    // Counts requests for the tick that starts the next transfer. Rig::tick sets it back to zero,
    // so zero after a job means that nothing more is due.
    int timers = 0;
    QStringList previews;

    void vymaz_vypis() override
    {
        cells.clear();
        rows = 11;
    }
    qint64 pocet_radku() const override { return rows; }
    void pridej_radek() override { ++rows; }
    void nastav_bunku(qint64 r, int c, const QString& t) override
    {
        // QVERIFY2 returns from this method only: the test is marked as failed and the write is
        // dropped, but the calling job carries on. Row 0 is refused along with rows past the end.
        QVERIFY2(r >= 1 && r < rows, "cell outside the listing");
        cells[{r, c}] = t;
    }
    QString bunka(qint64 r, int c) const
    {
        // Looks the cell up with find, as indexing would insert an empty cell and spoil the checks
        // that the listing is empty. A cell not written yet reads as a null string, which compares
        // equal to an empty one.
        auto it = cells.find({r, c});
        return it == cells.end() ? QString() : it->second;
    }
    std::map<qint64, QString> reasons;
    void nastav_duvod(qint64 r, const QString& t) override { reasons[r] = t; }
    void zamknout_vstupy(bool l) override { locked = l; }
    void nastav_prubeh(qint64 m, qint64 p) override
    {
        // A negative maximum means that only the position moves and the earlier maximum stays.
        // Zero is stored like any other value; it is what the job sends when the total is unknown.
        if (m >= 0)
            barMax = m;
        barPos = p;
    }
    void nastav_info(const QString& t) override { info = t; }
    void nastav_info2(const QString& t) override { info2 = t; }
    void chyba_vstupu(const QString& t) override { boxes << "Error: " + t; }
    void zprava_hotovo(const QString& t) override { boxes << "Zpráva: " + t; }
    void zprava_chyba(const QString& t) override { boxes << "Chyba: " + t; }
    void spust_casovac() override { ++timers; }
    Nastaveni n;
    std::optional<QString> nahled_souboru(const QString& c) override
    {
        // The path is kept so that a test can tell which image was chosen for the preview and that
        // it was asked for once. Files need not exist, as the answer is the same for any path.
        previews << c;
        return std::nullopt;
    }
    std::map<int, int> pauses;   // slot -> ms of the running pause
    // Keeps the length of each pause asked for, even after the pause has ended, while the map
    // above holds just those still running.
    QList<int> pausesAsked;
    void pauza_slotu(int slot, int ms) override
    {
        // A negative length takes back the slot's pause. It is not added to the lengths asked for,
        // so their count is the number of pauses begun.
        if (ms < 0) {
            pauses.erase(slot);
            return;
        }
        pauses[slot] = ms;
        pausesAsked << ms;
    }
};

// Transfers no data: it notes what the job asks for, and the test then reports progress,
// completion or failure to the job itself. The map of running transfers therefore changes only
// through the job's calls and the test's own erasing.
struct FakeFetcher : JobFetcher {
    std::map<int, Pozadavek> running;   // slot -> what it fetches
    // Unlike the map of running transfers, this keeps its entries after a transfer ends, so it
    // shows the whole order of requests until a test clears it.
    QStringList started;                 // urls, in the order started
    QList<Pozadavek> requests;
    QList<int> cancelled;
    QStringList cleaned;
    void spust(int slot, const Pozadavek& p) override
    {
        // A slot carries one transfer at a time. A second start before the first was finished,
        // failed or cancelled fails the test and is not recorded.
        QVERIFY2(!running.count(slot), "slot already busy");
        running[slot] = p;
        started << p.url;
        requests << p;
    }
    void zrus(int slot) override
    {
        // The slot is noted even if it was idle, so a cancel sent to a slot with no transfer shows
        // up as an extra entry in the list.
        cancelled << slot;
        running.erase(slot);
    }
    void uklid(const QString& slozka) override { cleaned << slozka; }
    // Empty means the job is accepted. A text is handed back to the job as the reason for not
    // starting.
    std::optional<QString> refuse;   // what zacni answers
    Nastaveni settings;              // what the last job started with
    std::optional<QString> zacni(const Nastaveni& n) override
    {
        // Stored before answering, so the settings can be inspected whether or not the job was
        // refused.
        settings = n;
        return refuse;
    }
    // Gives an empty name for an idle slot. A test that needs the name has to ask before the slot
    // is erased.
    QString file(int slot = 0) const { return running.count(slot) ? running.at(slot).soubor : QString(); }
};

// Wires a real job to the two fakes and fills in the two addresses, a fresh temporary folder and
// the base name. The fakes are declared before the job and the words because members are built in
// that order and both of these are given references to them.
struct Rig {
    FakeView view;
    FakeFetcher fetcher;
    DownloadJob job{view, fetcher, view};
    ScreenWords words{view};
    QTemporaryDir dir;

    Rig(const QString& a1, const QString& a2, int width = 3, const QString& base = "x")
    {
        // The order matters: the job is put into its starting state first, then gets its observer,
        // and only then hears of the typed values, which it would otherwise lose.
        job.reset();
        job.setObservers({&words});
        view.v = {a1, a2, dir.path(), "1", width, base};
        // The job reads the numbers out of the addresses when it is told of a change, not from the
        // fields at Start, so filling the view alone would not be enough. Errors returned here are
        // ignored on purpose of the tests that use a number too large to read; those judge the
        // later Start.
        job.nazev_souboruChange(base);
        job.adresa1Change(a1);
        job.adresa2Change(a2);
    }
    // Start, or Stop while a job runs: what is typed and set now.
    std::optional<QString> click() { return job.stahnout_obrazkyClick(view.v, view.n); }
    // The transfer in `slot` finishes with `size` bytes.
    std::optional<QString> finish(qint64 size, int slot = 0)
    {
        // Taken before the slot is erased below, since the name is looked up among the running
        // transfers. A size of zero sends no progress report at all, as for a reply without a
        // body.
        const QString file = fetcher.file(slot);
        if (size > 0)
            job.HTTPGet1Progress(slot, size, size);
        // The slot is freed before the job hears of it, so a transfer started in the same slot
        // from within the call does not trip the busy check.
        fetcher.running.erase(slot);
        return job.HTTPGet1DoneFile(slot, file, size);
    }
    // Without a reason the box has only its general sentence; with one, the reason follows on a
    // second line.
    void fail(int slot = 0, const FailureReason& why = {})
    {
        fetcher.running.erase(slot);
        job.HTTPGet1Error(slot, why);
    }
    // The timer's tick.
    void tick()
    {
        // Fails when the job did not ask for a tick, so a test can't push the job forward by a
        // timer that was not running.
        QVERIFY(view.timers > 0);
        // Cleared before the job is called, so that a request made during the tick is kept for the
        // next one.
        view.timers = 0;
        job.Timer1Timer();
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table for the
// test of the same name, which then runs once for each row with a new Rig, so no state passes from
// row to row. The class is declared in a source file, which is why the moc output is included at
// the end.
class TestDownloadJob : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void threeImages();
    void listingGrowsAndCountTexts_data();
    void listingGrowsAndCountTexts();
    void descendingSeries();
    void stop_data();
    void stop();
    void stopBeforeTheNextTransferBegan();
    void failedTransferEndsTheJob();
    void parallelFailureCancelsTheOthers();
    void parallelRowsInOrderAndTotals();
    void skipPastAGap_data();
    void skipPastAGap();
    void summarySentence_data();
    void summarySentence();
    void copiesSentence_data();
    void copiesSentence();
    void retryWaitShowsInTheRow();
    void referer_data();
    void referer();
    void skipWhatIsAlreadyThere();
    void addressesAndNames_data();
    void addressesAndNames();
    void extensionFromTheReply();
    void unknownTotal();
    void rowsOpenTheirOwnJobsFiles();
    void startCleansTheFolder();
    void folderThatCannotBeMadeLeavesTheWindowIdle();
    void emptyFileIsJudgedByItsOwnSize();
    void largeTotalsAndCounts();
    void progressTexts_data();
    void progressTexts();
    void zeroTotalFailsTheReport();
    void numberPastThirtyTwoBitsKeepsTheOldValue();
    void pauseBeforeEachImageButTheFirst_data();
    void pauseBeforeEachImageButTheFirst();
    void stopEndsThePause();
    void fetcherThatRefusesTheJobLeavesTheWindowIdle();
};

// Besides the messages, the rows fix the order of the checks: a pair that breaks several rules
// gets the message of the one tested first. The missing folder, for example, is reported ahead of
// addresses that differ in several places.
void TestDownloadJob::validation_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty") << "" << "" << "f" << "Nejsou vyplněny obě adresy.";
    QTest::newRow("one empty") << "http://x/a01.jpg" << "" << "f" << "Nejsou vyplněny obě adresy.";
    QTest::newRow("equal") << "http://x/a01.jpg" << "http://x/a01.jpg" << "f" << "Adresy jsou stejné.";
    QTest::newRow("first htm") << "http://x/a05.htm" << "http://x/a09.htm" << "f" << "První adresa není platná.";
    QTest::newRow("first no number") << "http://x/a.htm" << "http://x/a09.jpg" << "f" << "První adresa není platná.";
    QTest::newRow("first no extension") << "http://x/get?id=5" << "http://x/a09.jpg" << "f"
                                        << "První adresa není platná.";
    QTest::newRow("last no number") << "http://x/a01.jpg" << "http://x/a.jpg" << "f" << "Druhá adresa není platná.";
    // A web page is refused as such only in the first address. In the second one .htm gets as far
    // as the comparison with .jpg and is reported as a different extension.
    QTest::newRow("last htm passes test 4") << "http://x/a01.jpg" << "http://x/a05.htm" << "f"
                                            << "Přípony souborů jsou rozdílné.";
    QTest::newRow("extensions differ") << "http://x/a01.jpg" << "http://x/a09.png" << "f"
                                       << "Přípony souborů jsou rozdílné.";
    // Eleven nines do not fit in 32 bits, so the second address has digits but yields no number.
    // That gives a message of its own, different from the one for an address without digits.
    QTest::newRow("never parsed") << "http://x/a0.jpg" << "http://x/99999999999.jpg" << "f"
                                  << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("only whitespace") << "  " << "\t" << "f" << "Nejsou vyplněny obě adresy.";
    // Digits in the host do not count as the image number, and p.jpg has none, so the first
    // address is rejected although the two differ only in a digit.
    QTest::newRow("differ in the host") << "http://a1.x/p.jpg" << "http://a2.x/p.jpg" << "f" << "První adresa není platná.";
    QTest::newRow("no folder") << "http://x/a01.jpg" << "http://x/a09.jpg" << "" << "Není zadáno umístění, kam budou obrázky staženy.";
    // Shown when the addresses differ in more places than one number can explain. In the next row
    // the folder goes from 1 to 3 while the name goes from 5 to 9, so no single series leads from
    // one to the other. Two places that change by the same values are accepted, as
    // addressesAndNames shows.
    const QString nejasne = "Adresy se liší na více místech; není jasné, které číslo se má měnit.";
    QTest::newRow("folder and name, different numbers") << "http://x/001/a005.jpg" << "http://x/003/a009.jpg" << "f"
                                                        << nejasne;
    QTest::newRow("query and name, different numbers") << "http://x/p?n=5&f=a1.jpg" << "http://x/p?n=9&f=a3.jpg" << "f"
                                                       << nejasne;
    QTest::newRow("host and name") << "http://a1.x/p1.jpg" << "http://a2.x/p2.jpg" << "f" << nejasne;
    // Here the text differs as well as the number: gallery against comic and img against p.
    // Counting from 1 to 25 would ask for images that belong to neither series.
    QTest::newRow("another series' last image") << "http://x/gallery/img001.jpg" << "http://x/comic/p25.jpg" << "f"
                                                << nejasne;
    QTest::newRow("another folder") << "http://x/a/img01.jpg" << "http://x/b/img09.jpg" << "f" << nejasne;
    QTest::newRow("another query") << "http://x/get?set=a&f=img01.jpg" << "http://x/get?set=b&f=img09.jpg" << "f"
                                   << nejasne;
    QTest::newRow("another host") << "http://x/img01.jpg" << "http://y/img09.jpg" << "f" << nejasne;
    // The extensions are compared before the places where the addresses differ, so this pair is
    // told about .jpg and .png although its folders differ too.
    QTest::newRow("another series, extensions differ") << "http://x/gallery/img001.jpg" << "http://x/comic/p25.png"
                                                       << "f" << "Přípony souborů jsou rozdílné.";
    // The first address is judged alone before it is compared with the second.
    QTest::newRow("the same address twice, no number") << "http://x/gallery.jpg" << "http://x/gallery.jpg" << "f"
                                                       << "První adresa není platná.";
    QTest::newRow("the same web page twice") << "http://x/a05.htm" << "http://x/a05.htm" << "f"
                                             << "První adresa není platná.";
    // The second address has no number at all, yet the message is about the first one's unreadable
    // number, which is found out earlier.
    QTest::newRow("first number unread, last no number") << "http://x/a99999999999.jpg" << "http://x/a.jpg" << "f"
                                                          << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("first number unread, extensions differ") << "http://x/a99999999999.jpg" << "http://x/a5.png"
                                                             << "f" << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("first number unread, another series") << "http://x/g/a99999999999.jpg" << "http://x/c/p25.jpg"
                                                          << "f" << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("first no number, another series") << "http://x/gallery/img.jpg" << "http://x/comic/p25.jpg" << "f"
                                                      << "První adresa není platná.";
    // Equal addresses are reported as equal only if the first one passes by itself; an unreadable
    // number in it wins over the comparison.
    QTest::newRow("first number unread, the same twice") << "http://x/a99999999999.jpg" << "http://x/a99999999999.jpg"
                                                          << "f" << "Nebylo nalezeno pořadové číslo u obrázků.";
    // The seven come first.
    QTest::newRow("several places, no folder") << "http://x/001/a005.jpg" << "http://x/003/a009.jpg" << ""
                                               << "Není zadáno umístění, kam budou obrázky staženy.";
    QTest::newRow("several places, extensions differ") << "http://x/1/a1.jpg" << "http://x/2/a3.png" << "f"
                                                       << "Přípony souborů jsou rozdílné.";
}

void TestDownloadJob::validation()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(QString, folder);
    Rig rig(a1, a2);
    // The folder column is only a yes or no: any text stands for the temporary folder of this Rig,
    // an empty one for no folder.
    rig.view.v.kam_ulozit = folder.isEmpty() ? QString() : rig.dir.path();
    // Planted so that the last check can tell a listing that was cleared from one that was empty
    // all along.
    rig.view.cells[{3, 0}] = "old";
    // An input mistake is not returned as an error. The caller gets an empty result and the user
    // gets the message in a box.
    QVERIFY(!rig.click());
    QFETCH(QString, message);
    QCOMPARE(rig.view.boxes, QStringList{"Error: " + message});
    QVERIFY(rig.fetcher.started.isEmpty());
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QVERIFY(rig.view.cells.empty());   // the listing was reset all the same
}

void TestDownloadJob::threeImages()
{
    Rig rig("http://x/a/a001.jpg", "http://x/a/a003.jpg");
    QVERIFY(!rig.click());
    QVERIFY(rig.view.locked);
    QCOMPARE(rig.fetcher.started, QStringList{"http://x/a/a001.jpg"});
    // The file number is the image's position in the series, padded to the width of 3 given to the
    // Rig, and not the number in the address.
    QCOMPARE(rig.fetcher.file(), rig.dir.path() + "/x001.jpg");
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 1 z 3"));
    QCOMPARE(rig.view.bunka(1, 0), QString("x001.jpg"));
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));

    QVERIFY(!rig.finish(1500));
    QCOMPARE(rig.view.bunka(1, 1), QString("Stažen"));
    QCOMPARE(rig.view.bunka(1, 2), QString("1 500"));
    QCOMPARE(rig.view.bunka(1, 3), QString("100"));
    // The next row is filled in as soon as the previous image is done, before its transfer begins.
    // The request itself waits for the tick, so row and transfer are out of step for a moment.
    QCOMPARE(rig.view.bunka(2, 0), QString("x002.jpg"));
    QCOMPARE(rig.view.bunka(2, 1), QString("Stahuje se"));
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 2 z 3"));
    QCOMPARE(rig.fetcher.started.size(), 1);   // the timer starts the next one
    rig.tick();
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/a/a002.jpg"));
    rig.finish(1000);
    rig.tick();
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/a/a003.jpg"));
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 3 z 3"));
    rig.finish(500);

    // The sum of the three files, 1500 + 1000 + 500.
    QCOMPARE(rig.view.info, QString("Staženo 3 000 bajtů."));
    QCOMPARE(rig.view.info2, QString("Staženy 3 obrázky."));
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    // The folder counts as the result only after a job has run to its end; a stopped or failed one
    // does not set it.
    QCOMPARE(rig.job.state().slozka_vysledku, rig.dir.path());
    // One preview for the whole job, of the first image in the series.
    QCOMPARE(rig.view.previews, QStringList{rig.dir.path() + "/x001.jpg"});
    QCOMPARE(rig.view.timers, 0);
}

void TestDownloadJob::listingGrowsAndCountTexts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("text");
    // The texts cover the Czech plural forms: one for 1, one for 2 to 4 and one from 5 up. The row
    // counts show that ten images fit in the 11 rows at hand, while twelve need 13 with the
    // heading.
    QTest::newRow("one") << 1 << qint64(11) << "Stažen 1 obrázek.";
    QTest::newRow("four") << 4 << qint64(11) << "Staženy 4 obrázky.";
    QTest::newRow("five") << 5 << qint64(11) << "Staženo 5 obrázků.";
    QTest::newRow("ten") << 10 << qint64(11) << "Staženo 10 obrázků.";
    QTest::newRow("twelve") << 12 << qint64(13) << "Staženo 12 obrázků.";
}

void TestDownloadJob::listingGrowsAndCountTexts()
{
    QFETCH(int, count);
    // A series of one can't be written as the same address twice, since equal addresses are
    // refused. So a01 is paired with a1, which differs as text but holds the same number.
    Rig rig("http://x/a01.jpg", count == 1 ? "http://x/a1.jpg" : QString("http://x/a%1.jpg").arg(count, 2, 10, QChar('0')));
    rig.click();
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 1 z %1").arg(count));
    // The last image is finished outside the loop because no tick is asked for after it, and
    // tick() would fail.
    for (int i = 1; i < count; ++i) {
        rig.finish(10);
        rig.tick();
    }
    rig.finish(10);
    QTEST(rig.view.rows, "rows");
    QTEST(rig.view.info2, "text");
    QCOMPARE(rig.fetcher.started.size(), count);
}

void TestDownloadJob::descendingSeries()
{
    Rig rig("http://x/a120.jpg", "http://x/a100.jpg", 3, "d");
    rig.click();
    // Both ends count: 120 - 100 + 1 = 21.
    QCOMPARE(rig.job.state().pocet, qint64(21));
    // Zero is the value that stands for counting down.
    QCOMPARE(rig.job.state().smer, 0);
    rig.finish(1);
    rig.tick();
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/a119.jpg"));
    // The addresses go down, 120 then 119, but the files are still numbered upwards from d001, so
    // they sort in the order of the download.
    QCOMPARE(rig.view.bunka(2, 0), QString("d002.jpg"));
}

void TestDownloadJob::stop_data()
{
    QTest::addColumn<int>("stopDuring");
    QTest::addColumn<int>("parallel");
    // The first column is both the image under way when Stop is pressed and the first row that has
    // to read as stopped.
    QTest::newRow("second of five") << 2 << 1;
    QTest::newRow("last of five") << 5 << 1;
    // Image 1 finishes in slot 0 and the tick puts image 4 there, so images 2, 3 and 4 are under
    // way at Stop and rows 2 to 4 are checked.
    QTest::newRow("three at once") << 2 << 3;
}

void TestDownloadJob::stop()
{
    // Stop ends every transfer at once: no box, rows read "Zastaveno", and the
    // next Start begins straight away.
    QFETCH(int, stopDuring);
    QFETCH(int, parallel);
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.view.n.parallel = parallel;
    rig.click();
    for (int i = 1; i < stopDuring; ++i) {
        rig.finish(10, 0);
        rig.tick();
    }
    // A copy, because Stop empties the map and the checks below need to know how many transfers
    // there were.
    const auto inFlight = rig.fetcher.running;
    rig.click();   // Stop
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QVERIFY(rig.fetcher.running.empty());
    // One cancel for each transfer under way and none for idle slots.
    QCOMPARE(rig.fetcher.cancelled.size(), int(inFlight.size()));
    for (qint64 r = stopDuring; r < stopDuring + qint64(inFlight.size()); ++r)
        QCOMPARE(rig.view.bunka(r, 1), QString("Zastaveno"));
    QVERIFY(rig.view.boxes.isEmpty());
    QVERIFY(rig.job.state().slozka_vysledku.isEmpty());
    QVERIFY(!rig.job.cesta_radku(stopDuring));

    // A late event of a cancelled transfer is not taken for anything.
    rig.job.HTTPGet1Progress(0, 100, 100);
    rig.job.HTTPGet1DoneFile(0, rig.dir.path() + "/x.jpg", 100);
    QVERIFY(rig.view.boxes.isEmpty());

    // Emptied so that the first entry afterwards belongs to the new job, which begins again at
    // image 1 and not where the last one stopped.
    rig.fetcher.started.clear();
    rig.click();   // Start again
    QCOMPARE(rig.fetcher.started.first(), QString("http://x/a1.jpg"));
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));
    QVERIFY(rig.job.state().stahovani_bezi);
}

void TestDownloadJob::stopBeforeTheNextTransferBegan()
{
    // Between an image's completion and the timer that starts the next one.
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.click();
    rig.finish(10);
    // The row already claims a download although no slot is busy, so Stop has to mark it without a
    // transfer to cancel.
    QCOMPARE(rig.view.bunka(2, 1), QString("Stahuje se"));
    rig.click();   // Stop
    QCOMPARE(rig.view.bunka(2, 1), QString("Zastaveno"));
    // Called directly because tick() insists on a pending timer, while this is a tick that arrives
    // after the job ended. It must not start image 2.
    rig.job.Timer1Timer();             // the tick that was already on its way
    QCOMPARE(rig.fetcher.started.size(), 1);
}

void TestDownloadJob::failedTransferEndsTheJob()
{
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.click();
    rig.finish(10);
    rig.tick();
    rig.fail();
    // No reason was given with this failure, so the box has the general sentence alone. Ending at
    // the first failure is what the settings do unless they are changed.
    QCOMPARE(rig.view.boxes, QStringList{"Chyba: Při stahování nastala chyba."});
    QCOMPARE(rig.view.bunka(2, 1), QString("Nelze stáhnout"));
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QCOMPARE(rig.view.timers, 0);
    QVERIFY(rig.job.cesta_radku(1));   // the saved one stays listed
}

void TestDownloadJob::parallelFailureCancelsTheOthers()
{
    // As one at a time would: what comes before the failed image is still
    // saved, what comes after it is not, and the box waits for the former.
    const FailureReason why404 = FailureReason::status(404);
    // Taken from the same function the program uses, so the test depends on the reason reaching
    // the row and the box and not on its wording.
    const QString why = failure_text(why404);
    Rig rig("http://x/a1.jpg", "http://x/a9.jpg");
    rig.view.n.parallel = 3;
    rig.click();
    QCOMPARE(rig.fetcher.started, (QStringList{"http://x/a1.jpg", "http://x/a2.jpg", "http://x/a3.jpg"}));
    rig.fetcher.running.erase(1);
    rig.job.HTTPGet1Error(1, why404);   // image 2
    QCOMPARE(rig.view.bunka(2, 1), QString("Nelze stáhnout"));
    QCOMPARE(rig.view.reasons[2], why);
    QCOMPARE(rig.view.bunka(3, 1), QString("Zastaveno"));
    // Only slot 2, with image 3, is cancelled. Slot 0 holds image 1, which comes before the failed
    // one and is left to finish.
    QCOMPARE(rig.fetcher.cancelled, QList<int>{2});
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));
    QVERIFY(rig.view.boxes.isEmpty());
    // The job still counts as running while image 1 is on its way, so the inputs stay locked and
    // neither a box nor a tick appears.
    QVERIFY(rig.view.locked);
    QCOMPARE(rig.view.timers, 0);
    rig.finish(10, 0);   // image 1 arrives
    QCOMPARE(rig.view.bunka(1, 1), QString("Stažen"));
    QVERIFY(rig.job.cesta_radku(1));
    QCOMPARE(rig.view.boxes, QStringList{"Chyba: Při stahování nastala chyba.\n" + why});
    QVERIFY(rig.fetcher.running.empty());
    // Slot 0 became free when image 1 was saved, but no image after the failed one may be started,
    // so the count stays at the first three.
    QCOMPARE(rig.fetcher.started.size(), 3);
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);

    // An earlier image failing meanwhile is the one the box speaks of; Stop
    // while the earlier ones arrive ends the job without a box.
    for (const bool stop : {false, true}) {
        Rig again("http://x/a1.jpg", "http://x/a9.jpg");
        again.view.n.parallel = 3;
        again.click();
        again.fetcher.running.erase(2);
        again.job.HTTPGet1Error(2, FailureReason::status(403));   // image 3
        if (stop) {
            again.click();
            QVERIFY(again.view.boxes.isEmpty());
            QCOMPARE(again.view.bunka(1, 1), QString("Zastaveno"));
            QCOMPARE(again.view.bunka(2, 1), QString("Zastaveno"));
            QVERIFY(!again.view.locked);
            continue;
        }
        again.fetcher.running.erase(1);
        again.job.HTTPGet1Error(1, why404);   // image 2
        // Image 3 failed first with status 403, then image 2 with 404. The box still waits for
        // image 1 and then gives the reason of image 2, the earlier in the series.
        QVERIFY(again.view.boxes.isEmpty());
        again.finish(10, 0);
        QCOMPARE(again.view.boxes, QStringList{"Chyba: Při stahování nastala chyba.\n" + why});
    }
}

void TestDownloadJob::parallelRowsInOrderAndTotals()
{
    Rig rig("http://x/a01.jpg", "http://x/a12.jpg");
    rig.view.n.parallel = 4;
    rig.click();
    QCOMPARE(rig.fetcher.running.size(), size_t(4));
    // The whole job's bytes against what is known so far.
    // The share of the whole job: two of twelve images halfway and a tenth
    // in; only the images started have a known size, so no byte total is claimed.
    rig.job.HTTPGet1Progress(0, 100, 50);
    rig.job.HTTPGet1Progress(2, 300, 30);
    // Half of one image and a tenth of another make 0.6 of an image out of 12. The bytes
    // themselves, 50 + 30 = 80, appear only in the text.
    QCOMPARE(double(rig.view.barPos) / double(rig.view.barMax), 0.6 / 12);
    QCOMPARE(rig.view.info, QString("Stáhnuto 80 bajtů, obrázek 0 z 12"));
    rig.finish(100, 1);
    // Image 2 is complete and adds a whole share: 0.5 + 1 + 0.1 = 1.6 out of 12. Its 100 bytes
    // bring the text to 180.
    QCOMPARE(double(rig.view.barPos) / double(rig.view.barMax), 1.6 / 12);
    QCOMPARE(rig.view.info, QString("Stáhnuto 180 bajtů, obrázek 1 z 12"));
    rig.tick();
    // They finish in any order; every image is started in series order.
    int served = 1;
    while (!rig.fetcher.running.empty()) {
        // The highest busy slot finishes each time, so images complete out of order and image 1,
        // waiting in slot 0, comes last.
        const int slot = std::prev(rig.fetcher.running.end())->first;
        rig.finish(100, slot);
        ++served;
        // Near the end no image is left to start, so a tick is not asked for after each
        // completion.
        if (rig.view.timers)
            rig.tick();
    }
    QCOMPARE(served, 12);
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected << QString("http://x/a%1.jpg").arg(i, 2, 10, QChar('0'));
    QCOMPARE(rig.fetcher.started, expected);
    for (int r = 1; r <= 12; ++r) {
        QCOMPARE(rig.view.bunka(r, 0), QString("x%1.jpg").arg(r, 3, 10, QChar('0')));
        QCOMPARE(rig.view.bunka(r, 1), QString("Stažen"));
    }
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
    QCOMPARE(rig.view.info, QString("Staženo 1 200 bajtů."));
    // Image 1 finished last, so the preview goes by the order of the series and not by what
    // arrived first.
    QCOMPARE(rig.view.previews, QStringList{rig.dir.path() + "/x001.jpg"});
}

void TestDownloadJob::skipPastAGap_data()
{
    // Image i fails cut short after i bytes; the box names the first one.
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("preview");
    QTest::newRow("one of six") << QList<int>{3}
                                << "Zpráva: Staženo 5 obrázků, 1 obrázek se nepodařilo stáhnout.\nx003.jpg: Spojení se přerušilo (přijato 3 z 10 bajtů)"
                                << "Staženo 5 obrázků." << "x001.jpg";
    // The number in brackets counts the failures besides the one named, here 2 - 1 = 1. The
    // preview moves to x003.jpg, the first image that was saved.
    QTest::newRow("first two") << QList<int>{1, 2}
                               << "Zpráva: Staženy 4 obrázky, 2 obrázky se nepodařilo stáhnout.\nx001.jpg: Spojení se přerušilo (přijato 1 z 10 bajtů) (a 1 další)"
                               << "Staženy 4 obrázky." << "x003.jpg";
    QTest::newRow("all but one") << QList<int>{1, 2, 3, 4, 6}
                                 << "Zpráva: Stažen 1 obrázek, 5 obrázků se nepodařilo stáhnout.\nx001.jpg: Spojení se přerušilo (přijato 1 z 10 bajtů) (a 4 další)"
                                 << "Stažen 1 obrázek." << "x005.jpg";
    // With nothing saved the box changes from a message to an error and there is no preview. Five
    // further failures also need another plural than one to four.
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6}
                         << "Chyba: Staženo 0 obrázků, 6 obrázků se nepodařilo stáhnout.\nx001.jpg: Spojení se přerušilo (přijato 1 z 10 bajtů) (a 5 dalších)"
                         << "Staženo 0 obrázků." << "";
}

void TestDownloadJob::skipPastAGap()
{
    QFETCH(QList<int>, failing);
    Rig rig("http://x/a1.jpg", "http://x/a6.jpg");
    rig.view.n.on_error = Nastaveni::PriChybe::Preskocit;
    rig.click();
    for (int i = 1; i <= 6; ++i) {
        if (failing.contains(i))
            rig.fail(0, FailureReason::cutShort(i, 10));
        else
            rig.finish(10);
        // A failed image asks for the next tick just as a saved one does, as otherwise the series
        // would stop at the gap.
        if (i < 6)
            rig.tick();
    }
    QCOMPARE(rig.fetcher.started.size(), 6);
    for (int i : failing) {
        QCOMPARE(rig.view.bunka(i, 1), QString("Nelze stáhnout"));
        QCOMPARE(rig.view.reasons[i], QString("Spojení se přerušilo (přijato %1 z 10 bajtů)").arg(i));
    }
    QFETCH(QString, box);
    QCOMPARE(rig.view.boxes, QStringList{box});
    QTEST(rig.view.info2, "count");
    QFETCH(QString, preview);
    QCOMPARE(rig.view.previews, preview.isEmpty() ? QStringList() : QStringList{rig.dir.path() + "/" + preview});
    QVERIFY(!rig.view.locked);
}

void TestDownloadJob::summarySentence_data()
{
    QTest::addColumn<qint64>("saved");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<QString>("text");
    QTest::newRow("1/1") << qint64(1) << qint64(1) << "Stažen 1 obrázek, 1 obrázek se nepodařilo stáhnout.";
    QTest::newRow("3/4") << qint64(3) << qint64(4) << "Staženy 3 obrázky, 4 obrázky se nepodařilo stáhnout.";
    // The two counts are inflected separately. 22 takes the form used from 5 up; its last digit
    // does not bring back the form for 2 to 4.
    QTest::newRow("5/22") << qint64(5) << qint64(22) << "Staženo 5 obrázků, 22 obrázků se nepodařilo stáhnout.";
    QTest::newRow("0/12") << qint64(0) << qint64(12) << "Staženo 0 obrázků, 12 obrázků se nepodařilo stáhnout.";
}

void TestDownloadJob::summarySentence()
{
    QFETCH(qint64, saved);
    QFETCH(qint64, failed);
    QTEST(souhrn_ulohy(saved, failed), "text");
}

void TestDownloadJob::copiesSentence_data()
{
    QTest::addColumn<qint64>("copies");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << qint64(1) << "1 obrázek byl stejný jako dřívější (zástupný obrázek?) a neuložil se.";
    QTest::newRow("4") << qint64(4) << "4 obrázky byly stejné jako dřívější (zástupný obrázek?) a neuložily se.";
    QTest::newRow("22") << qint64(22)
                        << "22 obrázků bylo stejných jako dřívější (zástupný obrázek?) a neuložilo se.";
    // Counts in this sentence are grouped by thousands, so 1500 reads as 1 500, and the verb
    // follows the count as well as the noun.
    QTest::newRow("1500") << qint64(1500)
                          << "1 500 obrázků bylo stejných jako dřívější (zástupný obrázek?) a neuložilo se.";
}

void TestDownloadJob::copiesSentence()
{
    QFETCH(qint64, copies);
    QTEST(kopie_obrazku(copies), "text");
}

void TestDownloadJob::retryWaitShowsInTheRow()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.view.n.retries = 3;
    rig.click();
    // The number of retries is passed on to the fetcher with the other settings when the job
    // starts. The job is only told of the waits.
    QCOMPARE(rig.fetcher.settings.retries, 3);
    // Slot 0 waits for attempt 2 of 3, which the row shows as 2/3.
    rig.job.HTTPGet1RetryWait(0, 2, 3);
    QCOMPARE(rig.view.bunka(1, 1), QString("Čeká se (2/3)"));
    // There is no separate event for the end of a wait; the first progress report puts the row
    // back to downloading.
    rig.job.HTTPGet1Progress(0, 100, 10);   // the next attempt is under way
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));
    rig.job.HTTPGet1RetryWait(0, 3, 3);
    rig.click();   // Stop during the wait
    QCOMPARE(rig.view.bunka(1, 1), QString("Zastaveno"));
    // During the wait the slot still belongs to the image although no data is moving, so Stop has
    // to cancel it like a running transfer.
    QCOMPARE(rig.fetcher.cancelled, QList<int>{0});
}

void TestDownloadJob::referer_data()
{
    // The choice travels through the table as a number and is cast back to the enum in the test.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    // The text is filled in here and in the next row to show that it is ignored unless the custom
    // choice is made.
    QTest::newRow("none") << int(Nastaveni::Referer::Zadny) << "x" << "";
    QTest::newRow("folder") << int(Nastaveni::Referer::Slozka) << "x" << "http://x/g/";
    QTest::newRow("custom") << int(Nastaveni::Referer::Vlastni) << "https://example.org/gallery" << "https://example.org/gallery";
}

void TestDownloadJob::referer()
{
    QFETCH(int, choice);
    QFETCH(QString, text);
    Rig rig("http://x/g/a1.jpg", "http://x/g/a2.jpg");
    rig.view.n.referer = Nastaveni::Referer(choice);
    rig.view.n.referer_text = text;
    rig.click();
    QTEST(rig.fetcher.requests.first().referer, "sent");
}

void TestDownloadJob::skipWhatIsAlreadyThere()
{
    // A series stopped after image 2 of 5 (and a truncated, empty third file) runs again.
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.view.n.skip_existing = true;
    // Two files with content and one of zero bytes. The empty one must not pass for a finished
    // download, so the job has to fetch image 3 again.
    for (const auto& [name, size] : std::vector<std::pair<QString, int>>{{"x001.jpg", 1500}, {"x002.jpg", 70}, {"x003.jpg", 0}}) {
        QFile f(rig.dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'j'));
    }
    rig.click();
    // Images 1 and 2 are passed over during Start itself, without a tick for each, and the first
    // request is for image 3.
    QCOMPARE(rig.fetcher.started, QStringList{"http://x/a3.jpg"});
    QCOMPARE(rig.view.bunka(1, 1), QString("Již staženo"));
    // The size comes from the file on disk, since nothing was transferred for this row.
    QCOMPARE(rig.view.bunka(1, 2), QString("1 500"));
    QCOMPARE(rig.view.bunka(2, 1), QString("Již staženo"));
    QCOMPARE(rig.view.bunka(3, 1), QString("Stahuje se"));
    // A row that was skipped opens its file just like one that was downloaded.
    QCOMPARE(rig.job.cesta_radku(1).value_or(""), rig.dir.filePath("x001.jpg"));
    rig.finish(10);
    rig.tick();
    rig.finish(10);
    rig.tick();
    rig.finish(10);
    QCOMPARE(rig.fetcher.started.size(), 3);
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});

    // All there: nothing is requested and the job ends at once.
    for (const QString name : {"x003.jpg", "x004.jpg", "x005.jpg"}) {
        // The fake fetcher writes nothing to disk, so the files of images 3 to 5 are made by hand.
        // Opening for writing also replaces the empty x003.jpg.
        QFile f(rig.dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    rig.fetcher.started.clear();
    rig.view.boxes.clear();
    // The first job has ended, so this click is a Start and not a Stop.
    rig.click();
    QVERIFY(rig.fetcher.started.isEmpty());
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
    QVERIFY(!rig.view.locked);
}

void TestDownloadJob::addressesAndNames_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QStringList>("saved");
    // The number keeps the width it was typed with: 08 is followed by 09 and then 10.
    QTest::newRow("classic") << "http://x/a/img08.jpg" << "http://x/a/img10.jpg"
                             << QStringList{"http://x/a/img08.jpg", "http://x/a/img09.jpg", "http://x/a/img10.jpg"}
                             << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
    QTest::newRow("whitespace around") << " \thttp://x/a/img1.jpg \n" << "http://x/a/img3.jpg  "
                                       << QStringList{"http://x/a/img1.jpg", "http://x/a/img2.jpg", "http://x/a/img3.jpg"}
                                       << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
    // The changing number may be in the folder. All the addresses then end in the same full.jpg,
    // and the numbered file names keep the images from overwriting each other.
    QTest::newRow("folder per image") << "http://x/g/098/full.jpg" << "http://x/g/100/full.jpg"
                                      << QStringList{"http://x/g/098/full.jpg", "http://x/g/099/full.jpg", "http://x/g/100/full.jpg"}
                                      << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
    // A number without leading zeros grows when it has to, from 9 to 10. The extension is taken
    // from photo.jpg, ahead of the query.
    QTest::newRow("query") << "http://x/photo.jpg?page=9" << "http://x/photo.jpg?page=11"
                           << QStringList{"http://x/photo.jpg?page=9", "http://x/photo.jpg?page=10", "http://x/photo.jpg?page=11"}
                           << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
    QTest::newRow("number then text, descending") << "http://x/p3-big.png" << "http://x/p1-big.png"
                                                  << QStringList{"http://x/p3-big.png", "http://x/p2-big.png", "http://x/p1-big.png"}
                                                  << QStringList{"x001.png", "x002.png", "x003.png"};
    // Without an extension in the address the file name has none either, and the request asks for
    // it to be taken from the type of the reply.
    QTest::newRow("no extension") << "http://x/image/5" << "http://x/image/6"
                                  << QStringList{"http://x/image/5", "http://x/image/6"} << QStringList{"x001", "x002"};    QTest::newRow("folder and name") << "http://x/001/img001.jpg" << "http://x/003/img003.jpg"
                                     << QStringList{"http://x/001/img001.jpg", "http://x/002/img002.jpg", "http://x/003/img003.jpg"}
                                     << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
    // The number appears twice in each address and goes from 12 to 10 in both places, so the two
    // move together and the pair is not ambiguous.
    QTest::newRow("query and name, descending") << "http://x/a12.jpg?n=12" << "http://x/a10.jpg?n=10"
                                                << QStringList{"http://x/a12.jpg?n=12", "http://x/a11.jpg?n=11", "http://x/a10.jpg?n=10"}
                                                << QStringList{"x001.jpg", "x002.jpg", "x003.jpg"};
}

void TestDownloadJob::addressesAndNames()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    Rig rig(a1, a2);
    QVERIFY(!rig.click());
    QVERIFY2(rig.view.boxes.isEmpty(), qPrintable(rig.view.boxes.join(", ")));
    QFETCH(QStringList, fetched);
    QStringList files;
    for (int i = 0; i < fetched.size(); ++i) {
        // Read before finish(), which frees the slot. The folder and the slash after it are cut
        // off, leaving the bare name.
        files << rig.fetcher.file().mid(rig.dir.path().size() + 1);
        rig.finish(5);
        if (i + 1 < fetched.size())
            rig.tick();
    }
    QCOMPARE(rig.fetcher.started, fetched);
    QTEST(files, "saved");
    // The expected flag is derived from the saved name: only a name without an extension should
    // ask for one from the reply.
    const bool fromType = QFileInfo(files.first()).suffix().isEmpty();
    QCOMPARE(rig.fetcher.requests.first().pripona_z_typu, fromType);
}

void TestDownloadJob::extensionFromTheReply()
{
    Rig rig("http://x/image/5", "http://x/image/6");
    rig.click();
    rig.job.HTTPGet1Progress(0, 10, 10);
    // Done by hand because finish() would report the file name that was requested, while here the
    // reply settled on another.
    rig.fetcher.running.erase(0);
    rig.job.HTTPGet1DoneFile(0, rig.dir.filePath("x001.png"), 10);
    QCOMPARE(rig.view.bunka(1, 0), QString("x001.png"));
    // The row opens the path reported at completion and not the one in the request, which had no
    // extension.
    QCOMPARE(rig.job.cesta_radku(1).value_or(""), rig.dir.filePath("x001.png"));
}

void TestDownloadJob::unknownTotal()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.click();
    // A total of -1 means unknown. The report is still accepted and the bytes received so far
    // stand in the size column.
    QVERIFY(rig.job.HTTPGet1Progress(0, -1, 20480));
    QCOMPARE(rig.view.bunka(1, 2), QString("20 480"));
    // No percentage can be worked out without a total, so the cell stays empty.
    QCOMPARE(rig.view.bunka(1, 3), QString());
    QCOMPARE(rig.view.barMax, qint64(0));   // busy
    rig.fetcher.running.erase(0);
    // Differs from the 20480 bytes last reported, so the check below can tell which of the two the
    // row shows.
    rig.job.HTTPGet1DoneFile(0, rig.dir.filePath("x001.jpg"), 30000);
    QCOMPARE(rig.view.bunka(1, 1), QString("Stažen"));
    QCOMPARE(rig.view.bunka(1, 2), QString("30 000"));   // the file's size, whatever the reports said
}

void TestDownloadJob::rowsOpenTheirOwnJobsFiles()
{
    // A completed job into A, then a job into B that fails at image 3: B's rows open B's files.
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    QTemporaryDir other;
    rig.click();
    for (int i = 0; i < 3; ++i) {
        rig.finish(10);
        if (i < 2)
            rig.tick();
    }
    rig.view.v.kam_ulozit = other.path();
    rig.click();
    rig.finish(10);
    rig.tick();
    rig.view.v.kam_ulozit = "/typed/meanwhile";   // the field is not read again
    rig.finish(10);
    rig.tick();
    rig.fail();
    // The path comes from the folder the job was started with. Neither the first job's folder nor
    // the one typed since may show up here.
    QCOMPARE(rig.job.cesta_radku(2).value_or(""), other.path() + "/x002.jpg");
    QVERIFY(!rig.job.cesta_radku(3));
    // The second job failed, so the result folder is still that of the first, completed one.
    QCOMPARE(rig.job.state().slozka_vysledku, rig.dir.path());

    // A Start that fails validation leaves nothing to open.
    rig.view.v.adresa2 = "";
    rig.click();
    QVERIFY(!rig.job.cesta_radku(1));
}

void TestDownloadJob::startCleansTheFolder()
{
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    rig.click();
    QCOMPARE(rig.fetcher.cleaned, QStringList{rig.dir.path()});
}

void TestDownloadJob::folderThatCannotBeMadeLeavesTheWindowIdle()
{
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    // Two levels are missing. Start creates the last folder of a path but not its parents, as the
    // second half of the test shows with a single missing level.
    rig.view.v.kam_ulozit = rig.dir.path() + "/missing/parent";
    const auto error = rig.click();
    // Unlike an input mistake, this comes back to the caller as an error text.
    QCOMPARE(error.value_or(""), QString("Invalid filename"));
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QVERIFY(rig.fetcher.started.isEmpty());

    rig.view.v.kam_ulozit = rig.dir.path() + "/new";
    QVERIFY(!rig.click());
    QVERIFY(QFileInfo(rig.dir.path() + "/new").isDir());
}

void TestDownloadJob::emptyFileIsJudgedByItsOwnSize()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.click();
    rig.finish(4000);
    rig.tick();
    // No progress is reported for this file, so the 4000 bytes of the previous image are the last
    // size the job has heard of. The row must go by the 0 given at completion.
    rig.finish(0);
    QCOMPARE(rig.view.bunka(2, 1), QString("Neexistuje zdroj"));
    QCOMPARE(rig.view.info, QString("Staženo 4 000 bajtů."));
}

void TestDownloadJob::largeTotalsAndCounts()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.click();
    // Each of the two sizes is past the signed 32-bit range and their sum, 5000000000, is past the
    // unsigned one too, so the sizes and the total need 64 bits.
    rig.finish(3'000'000'000);
    rig.tick();
    rig.finish(2'000'000'000);
    QCOMPARE(rig.view.info, QString("Staženo 5 000 000 000 bajtů."));

    Rig wide("http://x/a0.jpg", "http://x/a2147483647.jpg");
    wide.click();
    // From 0 to 2147483647 with both ends counted makes 2147483648 images, one more than a 32-bit
    // int can hold, although both numbers still fit.
    QCOMPARE(wide.job.state().pocet, qint64(2147483648));
    QCOMPARE(wide.view.info2, QString("Stahuje se obrázek 1 z 2147483648"));
}

void TestDownloadJob::progressTexts_data()
{
    QTest::addColumn<qint64>("readed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("label");
    QTest::newRow("512") << qint64(512) << qint64(1000) << "51" << "Stáhnuto 512 bajtů z 1000 (51%)";
    // Exactly 12.5 percent. The column cuts it to 12, and the label rounds a half to the even
    // neighbour, which is 12 as well.
    QTest::newRow("125") << qint64(125) << qint64(1000) << "12" << "Stáhnuto 125 bajtů z 1000 (12%)";
    // Exactly 13.5 percent, where the two part: the column cuts to 13 and the label rounds to the
    // even 14. Using one calculation for both would change one of the texts.
    QTest::newRow("135") << qint64(135) << qint64(1000) << "13" << "Stáhnuto 135 bajtů z 1000 (14%)";
}

void TestDownloadJob::progressTexts()
{
    QFETCH(qint64, readed);
    QFETCH(qint64, total);
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.click();
    QVERIFY(rig.job.HTTPGet1Progress(0, total, readed));
    QTEST(rig.view.bunka(1, 3), "column");
    QTEST(rig.view.info, "label");
    // With one transfer at a time the bar runs in bytes of the current file and not in shares of
    // the whole job.
    QCOMPARE(rig.view.barMax, total);
    QCOMPARE(rig.view.barPos, readed);
    QVERIFY(rig.job.state().soubor_rozpracovan);
    QCOMPARE(rig.job.state().rozpracovany_soubor, rig.dir.path() + "/x001.jpg");
}

void TestDownloadJob::zeroTotalFailsTheReport()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.click();
    // A total of zero leaves nothing to divide by. The report is refused, with the size column
    // already set to the total of 0 and the percentage left empty.
    QVERIFY(!rig.job.HTTPGet1Progress(0, 0, 10));
    QCOMPARE(rig.view.bunka(1, 2), QString("0"));
    QCOMPARE(rig.view.bunka(1, 3), QString());
}

void TestDownloadJob::numberPastThirtyTwoBitsKeepsTheOldValue()
{
    Rig rig("http://x/a05.jpg", "http://x/a09.jpg");
    const auto error = rig.job.adresa1Change("http://x/a99999999999.jpg");
    QCOMPARE(error.value_or(""), QString("'99999999999' is not a valid integer value"));
    // The number and its width still come from a05.jpg, given when the Rig was built; the failed
    // change touches neither. The width is 2 because the leading zero counts.
    QCOMPARE(rig.job.state().prvni_cislo, qint64(5));
    QCOMPARE(rig.job.state().delka_prvniho, 2);
}

void TestDownloadJob::pauseBeforeEachImageButTheFirst_data()
{
    QTest::addColumn<int>("parallel");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("three at once: every slot waits") << 3;
}

void TestDownloadJob::pauseBeforeEachImageButTheFirst()
{
    QFETCH(int, parallel);
    Rig rig("http://x/a01.jpg", "http://x/a07.jpg");
    rig.view.n.parallel = parallel;
    // The settings are in seconds and the timer is asked in milliseconds, so each pause has to lie
    // between 1500 and 2500.
    rig.view.n.pause_min = 1.5;
    rig.view.n.pause_max = 2.5;
    rig.job.nastav_nahodu(7);
    rig.click();
    // Each slot's first image goes at once.
    QCOMPARE(rig.fetcher.running.size(), size_t(parallel));
    QVERIFY(rig.view.pauses.empty());

    // Runs until there is neither a transfer nor a pause. Looking at transfers alone would end the
    // loop at the first moment when all the slots are waiting.
    while (!rig.fetcher.running.empty() || !rig.view.pauses.empty()) {
        if (rig.fetcher.running.empty()) {
            // Only pauses left: the earliest slot's ends.
            const int slot = rig.view.pauses.begin()->first;
            // The fake timer does not run out by itself: the entry is removed first and the job is
            // then told that the pause is over.
            rig.view.pauses.erase(slot);
            QVERIFY(!rig.job.konec_pauzy(slot));
            QVERIFY(rig.fetcher.running.count(slot));
            // Images are started in series order, so the number of requests so far is also the row
            // of the image just started.
            QCOMPARE(rig.view.bunka(rig.fetcher.started.size(), 1), QString("Stahuje se"));
            continue;
        }
        const int slot = rig.fetcher.running.begin()->first;
        rig.finish(100, slot);
        if (rig.view.timers)
            rig.tick();
        if (rig.view.pauses.count(slot)) {
            // The row the slot takes next waits, and nothing is requested for it yet.
            QVERIFY(!rig.fetcher.running.count(slot));
            // Waiting rows follow the started ones. With three slots, after image 1 is done there
            // are 3 requests and 1 pause, so row 4 waits.
            const qint64 row = rig.fetcher.started.size() + qint64(rig.view.pauses.size());
            QCOMPARE(rig.view.bunka(row, 1), QString("Čeká se"));
        }
    }
    QStringList expected;
    for (int i = 1; i <= 7; ++i)
        expected << QString("http://x/a%1.jpg").arg(i, 2, 10, QChar('0'));
    QCOMPARE(rig.fetcher.started, expected);
    // Each slot begins its first image without a pause, which leaves 6 pauses for one slot and 4
    // for three.
    QCOMPARE(rig.view.pausesAsked.size(), 7 - parallel);
    for (int ms : rig.view.pausesAsked)
        QVERIFY2(ms >= 1500 && ms <= 2500, qPrintable(QString::number(ms)));
    // At least two neighbouring pauses differ, so the length is drawn for each image and not once
    // for the whole job.
    QVERIFY(std::adjacent_find(rig.view.pausesAsked.begin(), rig.view.pausesAsked.end(), std::not_equal_to<>())
            != rig.view.pausesAsked.end());
    for (int r = 1; r <= 7; ++r)
        QCOMPARE(rig.view.bunka(r, 1), QString("Stažen"));
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
}

void TestDownloadJob::stopEndsThePause()
{
    Rig rig("http://x/a01.jpg", "http://x/a03.jpg");
    // Equal limits leave no room for chance: 600 seconds gives exactly 600000 ms.
    rig.view.n.pause_min = rig.view.n.pause_max = 600;
    rig.click();
    rig.finish(100);
    // With a pause set, the tick asks for the wait instead of starting the transfer, and the row
    // shows it.
    rig.tick();
    QCOMPARE(rig.view.pauses, (std::map<int, int>{{0, 600000}}));
    QCOMPARE(rig.view.bunka(2, 1), QString("Čeká se"));

    rig.click();
    // Stop takes the pause back with a negative length, which removes the entry in the fake.
    QVERIFY(rig.view.pauses.empty());   // its timer is stopped
    QCOMPARE(rig.view.bunka(2, 1), QString("Zastaveno"));
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    // A tick that was already on its way starts nothing.
    QVERIFY(!rig.job.konec_pauzy(0));
    QCOMPARE(rig.fetcher.started.size(), 1);

    // The next job starts its first image at once again.
    rig.click();
    // Two requests in all, both for image 1: one from the stopped job and one from this Start.
    QCOMPARE(rig.fetcher.started.size(), 2);
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/a01.jpg"));
    QVERIFY(rig.view.pauses.empty());
}

void TestDownloadJob::fetcherThatRefusesTheJobLeavesTheWindowIdle()
{
    Rig rig("http://x/a01.jpg", "http://x/a03.jpg");
    rig.fetcher.refuse = QString("Soubor cookies /c.txt, řádek 2: chybí doména.");
    // The fetcher's text reaches the caller unchanged, and the job has not locked the inputs or
    // requested anything.
    QCOMPARE(rig.click(), rig.fetcher.refuse);
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QVERIFY(rig.fetcher.started.isEmpty());

    // Accepting again shows that the refusal left nothing behind: the next click is a Start and
    // begins with the first image.
    rig.fetcher.refuse.reset();
    QVERIFY(!rig.click());
    QCOMPARE(rig.fetcher.started, QStringList{"http://x/a01.jpg"});
}

// Runs without an application object. No event loop is needed, as ticks, pauses and transfer
// events are all called by the tests themselves.
QTEST_APPLESS_MAIN(TestDownloadJob)
#include "tst_download_job.moc"
