// The job's decisions, driven through its two narrow interfaces with fakes.

#include "job/download_job.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

struct FakeView : JobView {
    VstupyOkna v;
    std::map<std::pair<qint64, int>, QString> cells;
    qint64 rows = 11;
    bool locked = false;
    QString info, info2;
    qint64 barMax = 0, barPos = 0;
    QStringList boxes;   // "caption: text"
    int timers = 0;
    QStringList previews;

    VstupyOkna vstupy() const override { return v; }
    void vymaz_vypis() override
    {
        cells.clear();
        rows = 11;
    }
    qint64 pocet_radku() const override { return rows; }
    void pridej_radek() override { ++rows; }
    void nastav_bunku(qint64 r, int c, const QString& t) override
    {
        QVERIFY2(r >= 1 && r < rows, "cell outside the listing");
        cells[{r, c}] = t;
    }
    QString bunka(qint64 r, int c) const override
    {
        auto it = cells.find({r, c});
        return it == cells.end() ? QString() : it->second;
    }
    void zamknout_vstupy(bool l) override { locked = l; }
    void nastav_prubeh(qint64 m, qint64 p) override
    {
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
    std::optional<QString> nahled_souboru(const QString& c) override
    {
        previews << c;
        return std::nullopt;
    }
};

struct FakeFetcher : JobFetcher {
    QString url, file;
    QStringList started;   // urls started
    bool busy = false;
    void nastav(const QString& u, const QString& f) override
    {
        url = u;
        file = f;
    }
    void spust() override
    {
        if (busy)
            return;
        busy = true;
        started << url;
    }
    bool bezi() const override { return busy; }
    QString soubor() const override { return file; }
};

struct Rig {
    FakeView view;
    FakeFetcher fetcher;
    DownloadJob job{view, fetcher};
    QTemporaryDir dir;

    Rig(const QString& a1, const QString& a2, int width = 3, const QString& base = "x")
    {
        job.reset();
        view.v = {a1, a2, dir.path(), "1", width};
        job.nazev_souboruChange(base);
        job.adresa1Change(a1);
        job.adresa2Change(a2);
    }
    // The fetcher finishes the file in flight with `size` bytes.
    std::optional<QString> finish(qint64 size)
    {
        if (size > 0)
            job.HTTPGet1Progress(size, size);
        fetcher.busy = false;
        return job.HTTPGet1DoneFile(size);
    }
    // The timer's tick.
    void tick()
    {
        QVERIFY(view.timers > 0);
        view.timers = 0;
        job.Timer1Timer();
    }
};

} // namespace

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
    void failedTransferEndsTheJob();
    void stopRequestNeverLeaksIntoTheNextJob();
    void startWaitsForTheStoppedJobsTransfer();
    void folderThatCannotBeMadeLeavesTheWindowIdle();
    void emptyFileIsJudgedByItsOwnSize();
    void largeTotalsAndCounts();
    void progressTexts_data();
    void progressTexts();
    void zeroTotalFailsTheReport();
    void numberPastThirtyTwoBitsKeepsTheOldValue();
};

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
    QTest::newRow("last htm passes test 4") << "http://x/a01.jpg" << "http://x/a05.htm" << "f"
                                            << "Přípony souborů jsou rozdílné.";
    QTest::newRow("extensions differ") << "http://x/a01.jpg" << "http://x/a09.png" << "f"
                                       << "Přípony souborů jsou rozdílné.";
    QTest::newRow("never parsed") << "http://x/a0.jpg" << "http://x/99999999999.jpg" << "f"
                                  << "Nebylo nalezeno pořadové číslo u obrázků.";
    QTest::newRow("no folder") << "http://x/a01.jpg" << "http://x/a09.jpg" << "" << "Není zadáno umístění, kam budou obrázky staženy.";
}

void TestDownloadJob::validation()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(QString, folder);
    Rig rig(a1, a2);
    rig.view.v.kam_ulozit = folder.isEmpty() ? QString() : rig.dir.path();
    rig.view.cells[{3, 0}] = "old";
    QVERIFY(!rig.job.stahnout_obrazkyClick());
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
    QVERIFY(!rig.job.stahnout_obrazkyClick());
    QVERIFY(rig.view.locked);
    QCOMPARE(rig.fetcher.started, QStringList{"http://x/a/a001.jpg"});
    QCOMPARE(rig.fetcher.file, rig.dir.path() + "/x001.jpg");
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 1 z 3"));
    QCOMPARE(rig.view.bunka(1, 0), QString("x001.jpg"));
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));

    QVERIFY(!rig.finish(1500));
    QCOMPARE(rig.view.bunka(1, 1), QString("Stažen"));
    QCOMPARE(rig.view.bunka(1, 2), QString("1 500"));
    QCOMPARE(rig.view.bunka(1, 3), QString("100"));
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

    QCOMPARE(rig.view.info, QString("Staženo 3 000 bajtů."));
    QCOMPARE(rig.view.info2, QString("Staženy 3 obrázky."));
    QCOMPARE(rig.view.boxes, QStringList{"Zpráva: Všechny obrázky byly staženy."});
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QCOMPARE(rig.job.state().slozka_vysledku, rig.dir.path());
    QCOMPARE(rig.view.previews, QStringList{rig.dir.path() + "/x001.jpg"});
    QCOMPARE(rig.view.timers, 0);
}

void TestDownloadJob::listingGrowsAndCountTexts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << qint64(11) << "Staženy 1 obrázky.";
    QTest::newRow("four") << 4 << qint64(11) << "Staženy 4 obrázky.";
    QTest::newRow("five") << 5 << qint64(11) << "Staženo 5 obrázků.";
    QTest::newRow("ten") << 10 << qint64(11) << "Staženo 10 obrázků.";
    QTest::newRow("twelve") << 12 << qint64(13) << "Staženo 12 obrázků.";
}

void TestDownloadJob::listingGrowsAndCountTexts()
{
    QFETCH(int, count);
    Rig rig("http://x/a01.jpg", count == 1 ? "http://x/b01.jpg" : QString("http://x/a%1.jpg").arg(count, 2, 10, QChar('0')));
    rig.job.stahnout_obrazkyClick();
    QCOMPARE(rig.view.info2, QString("Stahuje se obrázek 1 z %1").arg(count));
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
    rig.job.stahnout_obrazkyClick();
    QCOMPARE(rig.job.state().pocet, qint64(21));
    QCOMPARE(rig.job.state().smer, 0);
    rig.finish(1);
    rig.tick();
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/a119.jpg"));
    QCOMPARE(rig.view.bunka(2, 0), QString("d002.jpg"));
}

void TestDownloadJob::stop_data()
{
    QTest::addColumn<int>("stopDuring");
    QTest::addColumn<bool>("completes");
    QTest::newRow("second of five") << 2 << false;
    QTest::newRow("last of five") << 5 << true;
}

void TestDownloadJob::stop()
{
    QFETCH(int, stopDuring);
    QFETCH(bool, completes);
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.job.stahnout_obrazkyClick();
    for (int i = 1; i < stopDuring; ++i) {
        rig.finish(10);
        rig.tick();
    }
    rig.job.stahnout_obrazkyClick();   // Stop
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    rig.finish(10);
    QCOMPARE(rig.view.bunka(stopDuring, 1), QString("Stažen"));
    QCOMPARE(rig.view.timers, 0);
    QCOMPARE(rig.fetcher.started.size(), stopDuring);
    QCOMPARE(rig.view.bunka(stopDuring + 1, 0), QString());
    QCOMPARE(rig.job.state().slozka_vysledku.isEmpty(), !completes);
    QCOMPARE(rig.view.boxes.size(), completes ? 1 : 0);
    QVERIFY(!rig.job.state().zastavit);
}

void TestDownloadJob::failedTransferEndsTheJob()
{
    Rig rig("http://x/a1.jpg", "http://x/a5.jpg");
    rig.job.stahnout_obrazkyClick();
    rig.finish(10);
    rig.tick();
    rig.fetcher.busy = false;
    rig.job.HTTPGet1Error();
    QCOMPARE(rig.view.boxes, QStringList{"Chyba: Při stahování nastala chyba."});
    QCOMPARE(rig.view.bunka(2, 1), QString("Nelze stáhnout"));
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QCOMPARE(rig.view.timers, 0);
}

void TestDownloadJob::stopRequestNeverLeaksIntoTheNextJob()
{
    // Stop while the transfer in flight then fails: the request must not end the next job.
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    rig.job.stahnout_obrazkyClick();
    rig.job.stahnout_obrazkyClick();
    rig.fetcher.busy = false;
    rig.job.HTTPGet1Error();
    rig.view.boxes.clear();
    rig.job.stahnout_obrazkyClick();
    rig.finish(10);
    QCOMPARE(rig.view.timers, 1);   // goes on to the second image
    QVERIFY(rig.job.state().stahovani_bezi);
}

void TestDownloadJob::startWaitsForTheStoppedJobsTransfer()
{
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    rig.job.stahnout_obrazkyClick();
    rig.job.HTTPGet1Progress(100, 50);
    rig.job.stahnout_obrazkyClick();   // Stop; a1 still arriving
    rig.view.v.adresa1 = "http://x/b1.jpg";
    rig.view.v.adresa2 = "http://x/b2.jpg";
    rig.job.adresa1Change("http://x/b1.jpg");
    rig.job.adresa2Change("http://x/b2.jpg");
    rig.job.stahnout_obrazkyClick();   // Start again
    QCOMPARE(rig.fetcher.started, QStringList{"http://x/a1.jpg"});
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));
    rig.job.HTTPGet1Progress(100, 100);   // the old file's report
    QCOMPARE(rig.view.bunka(1, 2), QString());
    rig.fetcher.busy = false;
    rig.job.HTTPGet1DoneFile(100);
    QCOMPARE(rig.view.bunka(1, 1), QString("Stahuje se"));   // not taken as the new job's file
    rig.tick();
    QCOMPARE(rig.fetcher.started.last(), QString("http://x/b1.jpg"));
    rig.finish(7);
    QCOMPARE(rig.view.bunka(1, 1), QString("Stažen"));
    QCOMPARE(rig.view.bunka(1, 2), QString("7"));
}

void TestDownloadJob::folderThatCannotBeMadeLeavesTheWindowIdle()
{
    Rig rig("http://x/a1.jpg", "http://x/a3.jpg");
    rig.view.v.kam_ulozit = rig.dir.path() + "/missing/parent";
    const auto error = rig.job.stahnout_obrazkyClick();
    QCOMPARE(error.value_or(""), QString("Invalid filename"));
    QVERIFY(!rig.view.locked);
    QVERIFY(!rig.job.state().stahovani_bezi);
    QVERIFY(rig.fetcher.started.isEmpty());

    rig.view.v.kam_ulozit = rig.dir.path() + "/new";
    QVERIFY(!rig.job.stahnout_obrazkyClick());
    QVERIFY(QFileInfo(rig.dir.path() + "/new").isDir());
}

void TestDownloadJob::emptyFileIsJudgedByItsOwnSize()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.job.stahnout_obrazkyClick();
    rig.finish(4000);
    rig.tick();
    rig.finish(0);
    QCOMPARE(rig.view.bunka(2, 1), QString("Neexistuje zdroj"));
    QCOMPARE(rig.view.info, QString("Staženo 4 000 bajtů."));
}

void TestDownloadJob::largeTotalsAndCounts()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.job.stahnout_obrazkyClick();
    rig.finish(3'000'000'000);
    rig.tick();
    rig.finish(2'000'000'000);
    QCOMPARE(rig.view.info, QString("Staženo 5 000 000 000 bajtů."));

    Rig wide("http://x/a0.jpg", "http://x/a2147483647.jpg");
    wide.job.stahnout_obrazkyClick();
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
    QTest::newRow("125") << qint64(125) << qint64(1000) << "12" << "Stáhnuto 125 bajtů z 1000 (12%)";
    QTest::newRow("135") << qint64(135) << qint64(1000) << "13" << "Stáhnuto 135 bajtů z 1000 (14%)";
}

void TestDownloadJob::progressTexts()
{
    QFETCH(qint64, readed);
    QFETCH(qint64, total);
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.job.stahnout_obrazkyClick();
    QVERIFY(rig.job.HTTPGet1Progress(total, readed));
    QTEST(rig.view.bunka(1, 3), "column");
    QTEST(rig.view.info, "label");
    QCOMPARE(rig.view.barMax, total);
    QCOMPARE(rig.view.barPos, readed);
    QVERIFY(rig.job.state().soubor_rozpracovan);
    QCOMPARE(rig.job.state().rozpracovany_soubor, rig.dir.path() + "/x001.jpg");
}

void TestDownloadJob::zeroTotalFailsTheReport()
{
    Rig rig("http://x/a1.jpg", "http://x/a2.jpg");
    rig.job.stahnout_obrazkyClick();
    QVERIFY(!rig.job.HTTPGet1Progress(0, 10));
    QCOMPARE(rig.view.bunka(1, 2), QString("0"));
    QCOMPARE(rig.view.bunka(1, 3), QString());
}

void TestDownloadJob::numberPastThirtyTwoBitsKeepsTheOldValue()
{
    Rig rig("http://x/a05.jpg", "http://x/a09.jpg");
    const auto error = rig.job.adresa1Change("http://x/a99999999999.jpg");
    QCOMPARE(error.value_or(""), QString("'99999999999' is not a valid integer value"));
    QCOMPARE(rig.job.state().prvni_cislo, qint64(5));
    QCOMPARE(rig.job.state().delka_prvniho, 2);
}

QTEST_APPLESS_MAIN(TestDownloadJob)
#include "tst_download_job.moc"
