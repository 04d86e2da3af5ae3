// "Stáhnout nové obrázky" without a window: a job recorded in the history,
// the server's series grown, and the updates that follow.

#include "history/history_recorder.h"
#include "history/history_rows.h"
#include "history/series_history.h"
#include "net/job_runner.h"
#include "update/series_update.h"
#include "words/update_summary.h"

#include "fixtures.h"
#include "recording_view.h"
#include "test_server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

#include <map>

namespace {

// Matches the start of the logged request line, so HEAD requests don't count. The space after the
// path keeps a longer path with the same beginning out of the count.
int gets(const TestServer& server, const QString& path)
{
    int n = 0;
    for (const auto& r : server.log())
        n += r.line.rfind("GET " + path.toStdString() + " ", 0) == 0;
    return n;
}

// A front end's update: the driver, the job it starts, and what they said.
struct Update {
    // Declared before the runner, which is built with a reference to it; members are initialised
    // in the order they are declared.
    RecordingView view;
    QStringList errors;
    JobRunner runner{view, [this](const QString& e) { errors << e; }};
    // What the job tells the history, when a test keeps one.
    std::optional<HistoryRows> rows;
    Update() { record(nullptr); }
    void record(JobRecorder* recorder)
    {
        // The old rows go before new ones are built, and the view is then given the new rows or
        // null. Tests call this with nullptr while the recorder still exists, so nothing built on
        // it stays in use after it.
        rows.reset();
        if (recorder)
            rows.emplace(*recorder);
        view.watch(runner.job(), rows ? &*rows : nullptr);
    }
    // The address of the end the search found. The first test passes it back as the last address
    // of its second update.
    QString end;
    // Raised by run() and lowered by whichever of the three outcomes arrives: nothing new, a
    // failed search, or a job to start.
    bool searching = false;
    // Both the search and the job it leads to read these settings, so a test changes them before
    // calling run().
    Nastaveni n;
    SeriesUpdate update{nullptr, TransferSettings{},
                        UpdateEvents{
                            [](const QString&) {},
                            [this](const QString& a) { end = a; },
                            [this](const NothingNew& nic) {
                                searching = false;
                                const QString t = noNewImages(nic.last, nic.numberWidth, nic.deletedSkipped);
                                view.nastav_info2(t);
                                view.zprava_hotovo(t);
                            },
                            [this](const EndSearchOutcome& o) {
                                searching = false;
                                view.zprava_chyba(updateFailedText(o));
                            },
                            [this](const VstupyOkna& v, const UpdateRun& r) {
                                // The flag falls and the job starts within one callback, so run()
                                // goes from waiting for the search to waiting for the runner.
                                searching = false;
                                runner.startUpdate(v, n, r);
                            },
                        }};

    // Runs one whole update, from the search to the end of the job if there is one. A failed check
    // in here returns from run() only, not from the test that called it.
    void run(const VstupyOkna& v, SeriesHistory* history)
    {
        // Emptied so that a test compares the messages of this update alone.
        view.boxes.clear();
        // Set before start(), so that an outcome reported during that call would not be
        // overwritten.
        searching = true;
        QCOMPARE(update.start(v, n, history), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!searching && !runner.running(), 10000);
    }
};

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void grownSeriesFetchesOnlyTheNew();
    void oldFolderWithoutHistory();
};

void TestUpdate::initTestCase()
{
    // libcurl's global setup, done once before the first transfer.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Qt then resolves its standard locations to test directories, away from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestUpdate::grownSeriesFetchesOnlyTheNew()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    // Each picture has its own width, 11 to 19, so comparing bytes also shows that the right image
    // landed under the right name.
    for (int i = 1; i <= 9; ++i)
        pictures.push_back(make_jpeg(QSize(10 + i, 10)));
    for (int i = 1; i <= 5; ++i)
        server.route(QString("/s/p%1.jpg").arg(i), Reply::with(pictures[size_t(i - 1)]));
    Reply busy;
    busy.status = 503;
    busy.body = "busy";
    Reply etag = Reply::with(pictures[0]);
    etag.headers = {{"ETag", "\"p1\""}, {"Last-Modified", "Mon, 05 Jan 2026 10:00:00 GMT"}};
    // Takes the place of the plain reply routed for p1 above; the validators are later looked up
    // in the history.
    server.route("/s/p1.jpg", etag);
    // The first GET of p2 gets the 503 and the next one the picture, so the first job fails on it
    // and the update succeeds.
    server.route("/s/p2.jpg", std::vector<Reply>{busy, Reply::with(pictures[1])});
    QTemporaryDir dir;
    const QString historyPath = dir.filePath("data/historie.sqlite");
    const QString folder = dir.filePath("g");

    Update u;
    // Without retries the single 503 is enough to record image 2 as failed.
    u.n.retries = 0;
    // Lets the job carry on after image 2, so that 3 to 5 are saved as well.
    u.n.on_error = Nastaveni::PriChybe::Preskocit;
    u.n.probe_gap = 3;
    {
        // The block ends the recorder's life before the history is opened for reading. Flushing
        // and detaching come first.
        HistoryRecorder recorder(historyPath, nullptr, {});
        u.record(&recorder);
        u.runner.start({server.url("/s/p1.jpg"), server.url("/s/p5.jpg"), folder, "1", 3, "x"}, u.n);
        QTRY_VERIFY_WITH_TIMEOUT(!u.runner.running(), 10000);
        recorder.flush();
        u.record(nullptr);
    }
    QVERIFY(!QFile::exists(folder + "/x002.jpg"));
    QVERIFY(QFile::exists(folder + "/x003.jpg"));

    auto opened = SeriesHistory::open(historyPath);
    QVERIFY(std::holds_alternative<SeriesHistory::Opened>(opened));
    auto history = std::move(std::get<SeriesHistory::Opened>(opened).history);
    const auto series = history->list();
    QCOMPARE(series.size(), size_t(1));
    QCOMPARE(series[0].lastKnown, std::optional<qint64>(5));
    {
        const auto images = history->images(series[0].id);
        QCOMPARE(images.size(), size_t(5));
        QCOMPARE(int(images.at(2).state), int(ImageState::Failed));
        // The reason kept in the history is the same text the listing showed in row 2.
        QCOMPARE(images.at(2).reason, u.view.bunka(2, 9));
        QCOMPARE(images.at(1).etag, QString("\"p1\""));
        QCOMPARE(images.at(1).lastModified, QString("Mon, 05 Jan 2026 10:00:00 GMT"));
        QCOMPARE(images.at(3).file, folder + "/x003.jpg");
    }

    // The server grows to 9; the user deletes the third image.
    for (int i = 6; i <= 9; ++i)
        server.route(QString("/s/p%1.jpg").arg(i), Reply::with(pictures[size_t(i - 1)]));
    QVERIFY(QFile::remove(folder + "/x003.jpg"));
    // Compared at the end with the later count, to prove that the first update did reach the
    // server.
    const auto before = server.log().size();

    // Declared after u and therefore destroyed before it, which is why the test detaches it in its
    // last line.
    HistoryRecorder recorder(historyPath, nullptr, {});
    u.record(&recorder);
    u.run({server.url("/s/p1.jpg"), server.url("/s/p5.jpg"), folder, "1", 3, "x"}, history.get());
    QCOMPARE(u.errors, QStringList());
    QCOMPARE(u.view.boxes,
             QStringList{"Zpráva: Staženy 4 nové obrázky (č. 6–9). Stažen také 1 obrázek, který se minule "
                         "nepodařilo stáhnout. 1 smazaný vynechán."});
    // Drops the eight characters of "Zpráva: ", leaving the text that the info line must repeat.
    QCOMPARE(u.view.info2, u.view.boxes.first().mid(8));
    QCOMPARE(u.end, server.url("/s/p9.jpg"));
    // Image 2 was asked for twice, once by the first job and once by the update; 6 to 9 only by
    // the update.
    for (int i : {2, 6, 7, 8, 9}) {
        QCOMPARE(read_file(folder + QString("/x%1.jpg").arg(i, 3, 10, QChar('0'))), pictures[size_t(i - 1)]);
        QCOMPARE(gets(server, QString("/s/p%1.jpg").arg(i)), i == 2 ? 2 : 1);
    }
    // One GET each, all from the first job. For image 3 this shows that the deleted file was not
    // fetched again.
    for (int i : {1, 3, 4, 5})
        QCOMPARE(gets(server, QString("/s/p%1.jpg").arg(i)), 1);
    QVERIFY(!QFile::exists(folder + "/x003.jpg"));
    // The listing shows the images fetched now, in the series' order.
    QCOMPARE(u.view.bunka(1, 0), QString("x002.jpg"));
    // Five images were fetched, 2 and 6 to 9, so the fifth row is the last new one.
    QCOMPARE(u.view.bunka(5, 0), QString("x009.jpg"));
    QCOMPARE(u.view.bunka(5, 1), QString("Stažen"));

    // Nothing new: only the search's questions, from the last number known.
    recorder.flush();
    const auto beforeSecond = server.log().size();
    u.run({server.url("/s/p1.jpg"), u.end, folder, "1", 3, "x"}, history.get());
    QCOMPARE(u.view.boxes, QStringList{"Zpráva: Žádné nové obrázky. Poslední je stále č. 9. 1 smazaný vynechán."});
    const auto log = server.log();
    // With probe_gap at 3 the search may send at most five requests.
    QVERIFY2(log.size() - beforeSecond <= size_t(u.n.probe_gap + 2), qPrintable(QString::number(log.size() - beforeSecond)));
    for (size_t i = beforeSecond; i < log.size(); ++i)
        QVERIFY2(log[i].line.rfind("HEAD ", 0) == 0, log[i].line.c_str());
    QVERIFY(before < beforeSecond);
    u.record(nullptr);
}

void TestUpdate::oldFolderWithoutHistory()
{
    TestServer server;
    std::vector<QByteArray> pictures;
    for (int i = 1; i <= 14; ++i) {
        pictures.push_back(make_jpeg(QSize(10 + i, 10)));
        server.route(QString("/o/img%1.jpg").arg(i, 3, 10, QChar('0')), Reply::with(pictures.back()));
    }
    // Downloaded long ago, by hand: 10…12 as pic0021…pic0023; 11 deleted since.
    QTemporaryDir dir;
    // Counter 21 belongs to image 10, which is pictures[9], and 23 to image 12, pictures[11].
    for (int c : {21, 23})
        write_file(dir.filePath(QString("pic%1.jpg").arg(c, 4, 10, QChar('0'))), pictures[size_t(c - 21 + 9)]);
    write_file(dir.filePath("pic21.jpg"), "not of the series: no zeros");
    Update u;
    u.n.retries = 0;
    // The folder is the only source here: no history is kept and run() gets a null one.
    u.n.history = false;
    // Counter 21 goes with img010, so a file's counter is the image number plus 11, and the new
    // images 13 and 14 become pic0024 and pic0025.
    u.run({server.url("/o/img010.jpg"), server.url("/o/img012.jpg"), dir.path(), "21", 4, "pic"}, nullptr);
    QCOMPARE(u.errors, QStringList());
    QCOMPARE(u.view.boxes, QStringList{"Zpráva: Staženy 2 nové obrázky (č. 013–014)."});
    QCOMPARE(read_file(dir.filePath("pic0024.jpg")), pictures[12]);
    QCOMPARE(read_file(dir.filePath("pic0025.jpg")), pictures[13]);
    // The hole at image 11 lies between files that are there, so it is left alone and not
    // requested.
    QVERIFY(!QFile::exists(dir.filePath("pic0022.jpg")));
    QCOMPARE(gets(server, "/o/img011.jpg"), 0);
    QCOMPARE(u.end, server.url("/o/img014.jpg"));
}

// Gives the tests a QCoreApplication for the event loop that the waits spin, without needing a
// display.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
