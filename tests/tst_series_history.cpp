// The history of series on a real SQLite file in a temporary folder.

#include "history/series_history.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Whatever a reason or a path may hold comes back as it went in.
const QString kOddText = QString::fromUtf8("Server řekl \"ne\" \\ %1 ' ;\n\t\x01 konec");

// Image numbers and file counters differ here. Counting starts at `first`, which is saved as x121,
// so with the default 1, image 2 is x122 and image 3 is x123. Both addresses stay the same in
// every call, whatever `first` and `descending` say; two runs differ by folder alone as far as the
// key goes.
SeriesRun run(const QString& folder, qint64 first = 1, bool descending = false)
{
    SeriesRun r;
    r.key = {"http://example.test/g/img{3}.jpg", folder, "x"};
    r.firstAddress = "http://example.test/g/img001.jpg";
    r.lastAddress = "http://example.test/g/img005.jpg";
    r.shape = {first, 121, 3, descending};
    return r;
}

// Returns null when the history can't be opened, after printing the error's text, so each caller
// has to check the pointer before using it. `aside` is written on success alone and then
// overwritten even with an empty string, so a name left from an earlier call can't pass for a new
// one.
std::unique_ptr<SeriesHistory> opened(const QString& path, QString* aside = nullptr)
{
    auto o = SeriesHistory::open(path);
    if (auto* e = std::get_if<HistoryError>(&o)) {
        qWarning() << e->text;
        return nullptr;
    }
    auto& ok = std::get<SeriesHistory::Opened>(o);
    if (aside)
        *aside = ok.movedAside;
    return std::move(ok.history);
}

// A connection of its own that writes into the file and keeps it locked
// until told, on a thread of its own as another program would.
class Locker {
public:
    // The constructor returns once the thread is past its BEGIN EXCLUSIVE, so whatever the caller
    // does next runs against the lock.
    explicit Locker(const QString& path)
        : m_thread([this, path] {
              {
                  // The connection is opened, used and closed on this one thread, as Qt demands of
                  // a QSqlDatabase. The inner block destroys `q` and `db` before removeDatabase()
                  // is called; with either still alive Qt would warn that the connection is in
                  // use.
                  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locker");
                  db.setDatabaseName(path);
                  db.open();
                  QSqlQuery q(db);
                  // EXCLUSIVE takes the lock at once. A plain BEGIN would wait for the first
                  // statement that needs it, and none follows here.
                  q.exec("BEGIN EXCLUSIVE");
                  m_locked = true;
                  while (!m_release)
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  q.exec("COMMIT");
                  db.close();
              }
              QSqlDatabase::removeDatabase("locker");
          })
    {
        while (!m_locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Call it at most once for a Locker: assigning to a std::thread that is still joinable ends
    // the program. The wait has a thread of its own because the caller is about to block in its
    // own write.
    void releaseAfter(int ms)
    {
        m_timer = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_release = true;
        });
    }
    ~Locker()
    {
        // The flag has to come before the joins. When releaseAfter() was not called, nothing else
        // sets it and m_thread would loop for good. Both threads must be joined before the members
        // go, or their destructors end the program.
        m_release = true;
        if (m_timer.joinable())
            m_timer.join();
        m_thread.join();
    }

private:
    // The flags stand before m_thread on purpose. Members are initialised in the order of
    // declaration and the thread starts in the constructor's initialiser list, so flags declared
    // after it could be read before they are set.
    std::atomic<bool> m_locked{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
    std::thread m_timer;
};

} // namespace

class TestSeriesHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recordAndReopen();
    void migratesAnEmptySchema_data();
    void migratesAnEmptySchema();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void lockedFile_data();
    void lockedFile();
    void fullDisk();
};

void TestSeriesHistory::initTestCase()
{
    // Must come before defaultPath() is first asked for: test mode points QStandardPaths at
    // separate folders, which keeps the user's own history out of reach.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(SeriesHistory::defaultPath().endsWith("/historie.sqlite"));
    QVERIFY(!SeriesHistory::defaultPath().startsWith(QDir::homePath() + "/.local/share/Pixlovec"));
}

void TestSeriesHistory::recordAndReopen()
{
    QTemporaryDir dir;
    // The folder "h" does not exist yet, so opening the history has to create it as well as the
    // file.
    const QString path = dir.filePath("h/historie.sqlite");
    const QDateTime t1 = QDateTime::fromString("2026-01-02T10:00:00.000Z", Qt::ISODateWithMs);
    const QDateTime t2 = t1.addDays(7);
    {
        // The block closes this history before the second one is opened, so that what is checked
        // below was read back from the file and not from memory.
        auto h = opened(path);
        QVERIFY(h);
        QCOMPARE(h->schemaVersion(), SeriesHistory::kSchemaVersion);
        // record() hands back an error or nothing, so `!` means that it went through. The five
        // images cover saved with and without validators, failed and missing.
        QVERIFY(!h->record(run("/a"), {{1, ImageState::Saved, "/a/x121.jpg", 500, "\"e1\"", "Mon, 05 Jan 2026 10:00:00 GMT", {}},
                                       {2, ImageState::Failed, {}, 0, {}, {}, "Server hlásí chybu (stav 503)."},
                                       {3, ImageState::Saved, "/a/x123.jpg", 700, {}, {}, {}},
                                       {4, ImageState::Missing, {}, 0, {}, {}, {}},
                                       {5, ImageState::Failed, {}, 0, {}, {}, kOddText}},
                           t1));
        // A second series, run later, in another folder.
        QVERIFY(!h->record(run("/b"), {{1, ImageState::Saved, "/b/x121.jpg", 1, {}, {}, {}}}, t2));
        // The failed image came the second time.
        QVERIFY(!h->record(run("/a"), {{2, ImageState::Saved, "/a/x122.jpg", 600, {}, {}, {}}}, t1.addSecs(60)));
    }
    auto h = opened(path);
    QVERIFY(h);
    const auto a = h->find(run("/a").key);
    QVERIFY(a);
    QCOMPARE(a->run.shape.counterStart, 121);
    QCOMPARE(a->run.shape.width, 3);
    QCOMPARE(a->run.firstAddress, QString("http://example.test/g/img001.jpg"));
    // Recording the same key again keeps the time of the first run and moves only the last one,
    // here by the 60 seconds of the third record().
    QCOMPARE(a->firstRun, t1);
    QCOMPARE(a->lastRun, t1.addSecs(60));
    // Image 4 is missing and 5 failed, so 3 is the highest number saved. The count of 3 is made up
    // of images 1 and 3 from the first run and image 2 from the later one.
    QCOMPARE(a->lastKnown, std::optional<qint64>(3));
    QCOMPARE(a->savedCount, 3);
    const auto images = h->images(a->id);
    // Still five: the later run of image 2 replaced its row and did not add a sixth. The images
    // are looked up by their number, not by position.
    QCOMPARE(images.size(), size_t(5));
    QCOMPARE(images.at(5).reason, kOddText);
    QCOMPARE(images.at(1).etag, QString("\"e1\""));
    QCOMPARE(images.at(1).lastModified, QString("Mon, 05 Jan 2026 10:00:00 GMT"));
    QCOMPARE(images.at(1).size, 500);
    QCOMPARE(int(images.at(2).state), int(ImageState::Saved));
    // The reason of the earlier failure has to go once the image is saved.
    QCOMPARE(images.at(2).reason, QString());
    QCOMPARE(int(images.at(4).state), int(ImageState::Missing));

    // A series is known by its address and folder: asked for with another
    // base, it is found with its own; another folder is another series.
    const auto other = h->find({"http://example.test/g/img{3}.jpg", "/a", "y"});
    QVERIFY(other);
    QCOMPARE(other->id, a->id);
    QCOMPARE(other->run.key.base, QString("x"));
    QVERIFY(!h->find({"http://example.test/g/img{3}.jpg", "/c", "x"}));
    auto all = h->list();
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].run.key.folder, QString("/b"));   // newest first

    // A search that found the series shorter than before says so.
    QVERIFY(!h->setLastKnown(run("/a").key, 2));
    // The value may go down as well as up: it was 3, and image 3 is still recorded as saved.
    QCOMPARE(h->find(run("/a").key)->lastKnown, std::optional<qint64>(2));

    // The first in the list is /b, so /a and its images are still there for clear() to remove.
    // Asking by the old id afterwards shows that the image rows went too, not just the series.
    QVERIFY(!h->remove(all[0].id));
    QCOMPARE(h->list().size(), size_t(1));
    QVERIFY(!h->clear());
    QVERIFY(h->list().empty());
    QVERIFY(h->images(a->id).empty());
}

void TestSeriesHistory::migratesAnEmptySchema_data()
{
    QTest::addColumn<bool>("emptyFile");
    QTest::newRow("an empty file") << true;
    QTest::newRow("a database of version 0 with nothing in it") << false;
}

void TestSeriesHistory::migratesAnEmptySchema()
{
    QFETCH(bool, emptyFile);
    QTemporaryDir dir;
    const QString path = dir.filePath("historie.sqlite");
    if (emptyFile) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Opening a connection writes nothing by itself. Creating a table and dropping it
            // again leaves a real SQLite file with a header but no tables, its version still 0.
            QVERIFY(q.exec("CREATE TABLE unrelated (x INTEGER)"));
            QVERIFY(q.exec("DROP TABLE unrelated"));
            db.close();
        }
        QSqlDatabase::removeDatabase("old");
    }
    QString aside;
    auto h = opened(path, &aside);
    QVERIFY(h);
    // Neither case counts as damage, so nothing may be moved aside.
    QCOMPARE(aside, QString());
    QCOMPARE(h->schemaVersion(), SeriesHistory::kSchemaVersion);
    // The run starts at 20 and goes down while the file counter goes up: 20 would be x121, 19 is
    // x122 and 18 is x123.
    QVERIFY(!h->record(run("/a", 20, true), {{19, ImageState::Saved, "/a/x122.jpg", 3, {}, {}, {}},
                                             {18, ImageState::Saved, "/a/x123.jpg", 3, {}, {}, {}}}));
    // Descending: the last known is the lowest number saved.
    QCOMPARE(h->find(run("/a").key)->lastKnown, std::optional<qint64>(18));
}

void TestSeriesHistory::damagedFileMovedAside_data()
{
    QTest::addColumn<QByteArray>("damage");   // empty: a real file, its pages overwritten
    // 37 bytes taken 200 times make 7400, well past the length of an SQLite header, so the file is
    // turned down for what it holds and not for being short.
    QTest::newRow("not a database") << QByteArray("This is a text file, not a database.\n").repeated(200);
    QTest::newRow("a database with its pages overwritten") << QByteArray();
}

void TestSeriesHistory::damagedFileMovedAside()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath("historie.sqlite");
    if (damage.isEmpty()) {
        {
            auto h = opened(path);
            QVERIFY(h);
            std::vector<ImageRecord> many;
            // Enough rows to spread over many pages, since the damage starts only at byte 4096 and
            // the size is checked below to be over 16384.
            for (int i = 1; i <= 2000; ++i)
                many.push_back({i, ImageState::Saved, QString("/a/x%1.jpg").arg(i), i, "etag", "lm", {}});
            QVERIFY(!h->record(run("/a"), many));
            // Everything into the file itself, which is then damaged.
            QSqlQuery q(QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()));
            // With write-ahead logging, recent pages may sit in the log beside the file. The
            // checkpoint copies them into the file and cuts the log to nothing, so the overwriting
            // hits the real data. It runs on the history's own connection, found as the first one
            // in Qt's list, so no other may be open at this point.
            QVERIFY(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 16384);
        // The header stays; the pages after it become noise.
        f.seek(4096);
        // The file still looks like SQLite from its first page, so the damage shows only when
        // later pages are read. A file of 20480 bytes would get 16384 bytes of noise and keep its
        // length.
        f.write(QByteArray(int(f.size() - 4096), '\x5a'));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damage);
    }
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Taken before the history touches the file, to show below that the copy set aside is the same
    // byte for byte.
    const QByteArray before = original.readAll();
    original.close();

    QString aside;
    auto h = opened(path, &aside);
    QVERIFY(h);
    // Only the start of the name is checked, up to today's date; whatever follows it is left open.
    QVERIFY2(QFileInfo(aside).fileName().startsWith("historie.sqlite.poskozeny-" + QDate::currentDate().toString(Qt::ISODate)),
             qPrintable(aside));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    // A log the damaged file had goes with it.
    QCOMPARE(QFile::exists(aside + "-wal"), damage.isEmpty());
    QVERIFY(h->list().empty());
    QVERIFY(!h->record(run("/a"), {{1, ImageState::Saved, "/a/x121.jpg", 1, {}, {}, {}}}));
    // Without this the second history would be opened while the first still had the file, because
    // the right side of the assignment below runs before the old pointer is dropped.
    h.reset();
    // The new file is whole: opened again, nothing is moved.
    h = opened(path, &aside);
    QVERIFY(h);
    QCOMPARE(aside, QString());
    QCOMPARE(h->list().size(), size_t(1));
}

void TestSeriesHistory::lockedFile_data()
{
    QTest::addColumn<int>("releaseAfterMs");   // -1: not while the write waits
    QTest::newRow("released within the wait") << 300;
    QTest::newRow("held past the wait") << -1;
}

void TestSeriesHistory::lockedFile()
{
    QFETCH(int, releaseAfterMs);
    QTemporaryDir dir;
    const QString path = dir.filePath("historie.sqlite");
    // Opened before the lock is taken, so that record() is what meets it and not the opening.
    auto h = opened(path);
    QVERIFY(h);
    std::optional<HistoryError> e;
    {
        Locker locker(path);
        if (releaseAfterMs >= 0)
            locker.releaseAfter(releaseAfterMs);
        // This blocks while the file is locked. In the first case the timer lets go after 300 ms
        // and the write succeeds. In the second the lock is held until the Locker is destroyed at
        // the end of this block, so the write has to give up by itself.
        e = h->record(run("/a"), {{1, ImageState::Saved, "/a/x121.jpg", 1, {}, {}, {}}});
    }
    if (releaseAfterMs >= 0) {
        QVERIFY2(!e, e ? qPrintable(e->text) : "");
        QCOMPARE(h->list().size(), size_t(1));
    } else {
        QVERIFY(e);
        QCOMPARE(int(e->kind), int(HistoryError::Kind::Busy));
        // Nothing half-written stays behind, and the next write goes through.
        QVERIFY(h->list().empty());
        QVERIFY(!h->record(run("/a"), {{1, ImageState::Saved, "/a/x121.jpg", 1, {}, {}, {}}}));
    }
}

void TestSeriesHistory::fullDisk()
{
    QTemporaryDir dir;
    auto h = opened(dir.filePath("historie.sqlite"));
    QVERIFY(h);
    QVERIFY(!h->record(run("/a"), {{1, ImageState::Saved, "/a/x121.jpg", 1, {}, {}, {}}}));
    // The file may grow no further: SQLite answers as it does on a full disk.
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst());
    QSqlQuery q(db);
    QVERIFY(q.exec("PRAGMA page_count") && q.next());
    const int pages = q.value(0).toInt();
    // The limit equals the pages already in use, so the first new page is refused. SQLite keeps
    // this limit for each connection, which is why the history's own one is borrowed here and not
    // a second one opened.
    QVERIFY(q.exec(QString("PRAGMA max_page_count=%1").arg(pages)));
    std::vector<ImageRecord> many;
    // Starts at 2 because image 1 is already recorded. The 1999 reasons of 200 characters each
    // come to some 400 kB, far more than free space within the existing pages could take.
    for (int i = 2; i <= 2000; ++i)
        many.push_back({i, ImageState::Failed, {}, 0, {}, {}, QString(200, QChar('x'))});
    const auto e = h->record(run("/a"), many);
    QVERIFY(e);
    QCOMPARE(int(e->kind), int(HistoryError::Kind::Full));
    // Nothing of that batch is kept, what was there stays, and once there is
    // room again the next write goes through.
    const auto a = h->find(run("/a").key);
    QVERIFY(a);
    QCOMPARE(h->images(a->id).size(), size_t(1));
    // High enough that the limit no longer matters. The same batch then goes in whole: image 1 and
    // the 1999 new ones make 2000.
    QVERIFY(q.exec("PRAGMA max_page_count=1073741823"));
    QVERIFY(!h->record(run("/a"), many));
    QCOMPARE(h->images(a->id).size(), size_t(2000));
}

QTEST_GUILESS_MAIN(TestSeriesHistory)
#include "tst_series_history.moc"
