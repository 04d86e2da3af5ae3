// Thumbnails in the desktop's shared cache, in a cache folder of the test's
// own: the file's name, its PNG keys, reuse of a thumbnail another program
// made and renewal when the file changes; and the order of the work as the
// view scrolls.

#include "thumbs/thumb_pool.h"
#include "thumbs/thumbnail_maker.h"
#include "thumbs/work_queue.h"

#include "fixtures.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

class TestThumbs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void nameIsTheUrisMd5();
    void madeAndWrittenWithItsKeys_data();
    void madeAndWrittenWithItsKeys();
    void anotherProgramsThumbnailIsUsed();
    void renewedWhenTheFileChanges();
    void visibleCellsFirst();
    void scrollingReorders();
    void closingDropsWhatIsOutOfSight();
    void poolHandsBackEachCell();

private:
    QString picture(const QString& name, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> cache;
    std::unique_ptr<QTemporaryDir> files;
};

void TestThumbs::init()
{
    cache = std::make_unique<QTemporaryDir>();
    files = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
}

QString TestThumbs::picture(const QString& name, const QByteArray& bytes)
{
    const QString path = files->filePath(name);
    write_file(path, bytes);
    return path;
}

void TestThumbs::nameIsTheUrisMd5()
{
    // The example the cache's readers agree on.
    QCOMPARE(thumbnailPath("/c", "file:///home/jens/photos/me.png", ThumbSize::Normal),
             QString("/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    QCOMPARE(thumbnailPath("/c", "file:///home/jens/photos/me.png", ThumbSize::Large),
             QString("/c/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // A space and a Czech letter percent-encoded, as file managers spell them.
    QCOMPARE(thumbnailUri("/tmp/a b/č.jpg"), QByteArray("file:///tmp/a%20b/%C4%8D.jpg"));
    QCOMPARE(thumbnailRoot(), cache->path() + "/thumbnails");
}

void TestThumbs::madeAndWrittenWithItsKeys_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("expected");
    // A large JPEG decoded by libjpeg at a reduced scale; a PNG through Qt.
    QTest::newRow("jpeg normal") << make_jpeg(QSize(3000, 2000)) << int(ThumbSize::Normal) << QSize(128, 85);
    QTest::newRow("jpeg large") << make_jpeg(QSize(2000, 3000)) << int(ThumbSize::Large) << QSize(170, 256);
    QTest::newRow("png") << make_picture("png", QSize(400, 100)) << int(ThumbSize::Normal) << QSize(128, 32);
    // Never enlarged.
    QTest::newRow("small") << make_jpeg(QSize(50, 40)) << int(ThumbSize::Large) << QSize(50, 40);
}

void TestThumbs::madeAndWrittenWithItsKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QSize, expected);
    const QString path = picture("obrázek 1.jpg", bytes);
    const Thumbnail t = thumbnailFor(path, ThumbSize(kind), thumbnailRoot());
    QVERIFY(!t.fromCache);
    QCOMPARE(t.image.size(), expected);

    const QString thumb = thumbnailPath(thumbnailRoot(), thumbnailUri(path), ThumbSize(kind));
    // As another program reads them: the PNG's own text keys.
    const QImage written(thumb, "png");
    QCOMPARE(written.text("Thumb::URI").toUtf8(), thumbnailUri(path));
    QCOMPARE(written.text("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    QCOMPARE(written.size(), expected);
    // The user's alone, and no temporary file left beside it.
    const auto user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(thumb) & ~user, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QDir(QFileInfo(thumb).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(QFile::permissions(QFileInfo(thumb).absolutePath()) & ~user,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Asked again: the same one, from the cache.
    const Thumbnail again = thumbnailFor(path, ThumbSize(kind), thumbnailRoot());
    QVERIFY(again.fromCache);
    QCOMPARE(again.image.size(), expected);
}

void TestThumbs::anotherProgramsThumbnailIsUsed()
{
    const QString path = picture("a.jpg", make_jpeg(QSize(600, 400), Qt::red));
    // A file manager's thumbnail of the file as it is: green, where ours would be red.
    QImage theirs(128, 85, QImage::Format_RGB32);
    theirs.fill(Qt::green);
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    QVERIFY(writeThumbnail(theirs, thumbnailPath(thumbnailRoot(), thumbnailUri(path), ThumbSize::Normal),
                           thumbnailUri(path), mtime));
    const Thumbnail t = thumbnailFor(path, ThumbSize::Normal, thumbnailRoot());
    QVERIFY(t.fromCache);
    QCOMPARE(t.image.pixelColor(60, 40), QColor(Qt::green));

    // One of another file under that name (a stale URI) is not.
    QVERIFY(writeThumbnail(theirs, thumbnailPath(thumbnailRoot(), thumbnailUri(path), ThumbSize::Large),
                           "file:///elsewhere.jpg", mtime));
    QVERIFY(!thumbnailFor(path, ThumbSize::Large, thumbnailRoot()).fromCache);
}

void TestThumbs::renewedWhenTheFileChanges()
{
    const QString path = picture("b.jpg", make_jpeg(QSize(600, 400), Qt::red));
    QVERIFY(!thumbnailFor(path, ThumbSize::Normal, thumbnailRoot()).fromCache);
    QVERIFY(thumbnailFor(path, ThumbSize::Normal, thumbnailRoot()).fromCache);

    // The file written again, blue, with another time: the thumbnail is made anew.
    write_file(path, make_jpeg(QSize(600, 400), Qt::blue));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QDateTime later = QDateTime::currentDateTime().addSecs(120);
    QVERIFY(f.setFileTime(later, QFileDevice::FileModificationTime));
    f.close();
    const Thumbnail t = thumbnailFor(path, ThumbSize::Normal, thumbnailRoot());
    QVERIFY(!t.fromCache);
    const QColor c = t.image.pixelColor(100, 60);   // below the white quarter
    QVERIFY2(c.blue() > 200 && c.red() < 50, qPrintable(c.name()));
    const QImage written(thumbnailPath(thumbnailRoot(), thumbnailUri(path), ThumbSize::Normal), "png");
    QCOMPARE(written.text("Thumb::MTime"), QString::number(later.toSecsSinceEpoch()));
    QVERIFY(thumbnailFor(path, ThumbSize::Normal, thumbnailRoot()).fromCache);
}

namespace {

std::vector<int> drain(WorkQueue& q, size_t n = 1000)
{
    std::vector<int> order;
    while (order.size() < n)
        if (auto w = q.takeNext())
            order.push_back(w->cell);
        else
            break;
    return order;
}

WorkQueue queueOf(int from, int to)
{
    WorkQueue q;
    for (int i = from; i <= to; ++i)
        q.push({i, QString::number(i)});
    return q;
}

} // namespace

void TestThumbs::visibleCellsFirst()
{
    WorkQueue q = queueOf(0, 19);
    q.setVisible(8, 11);
    // In sight top to bottom, then outwards, below first on a tie.
    QCOMPARE(drain(q), (std::vector<int>{8, 9, 10, 11, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0}));
    // Asked twice, made once.
    q.push({3, "a"});
    q.push({3, "b"});
    QCOMPARE(q.size(), size_t(1));
    QCOMPARE(q.takeNext()->path, QString("b"));
}

void TestThumbs::scrollingReorders()
{
    WorkQueue q = queueOf(0, 99);
    q.setVisible(0, 5);
    QCOMPARE(drain(q, 3), (std::vector<int>{0, 1, 2}));
    // Scrolled to the end: those now in sight come before the rest of the top.
    q.setVisible(90, 95);
    QCOMPARE(drain(q, 8), (std::vector<int>{90, 91, 92, 93, 94, 95, 96, 89}));
    // Scrolled back up: what is left of the top first.
    q.setVisible(0, 5);
    QCOMPARE(drain(q, 4), (std::vector<int>{3, 4, 5, 6}));
    // Scrolled past everything left below: the nearest above.
    q.setVisible(200, 210);
    QCOMPARE(drain(q, 2), (std::vector<int>{99, 98}));
}

void TestThumbs::closingDropsWhatIsOutOfSight()
{
    WorkQueue q = queueOf(0, 49);
    q.setVisible(10, 12);
    q.dropOffScreen();
    QCOMPARE(drain(q), (std::vector<int>{10, 11, 12}));
}

void TestThumbs::poolHandsBackEachCell()
{
    std::vector<QString> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(picture(QString("p%1.jpg").arg(i), make_jpeg(QSize(300 + i, 200), QColor(40 * i, 0, 0))));
    paths.push_back(picture("not.jpg", "no picture at all"));
    ThumbPool pool(thumbnailRoot(), 2);
    QSignalSpy ready(&pool, &ThumbPool::ready);
    pool.setVisible(0, 6);
    for (int i = 0; i < int(paths.size()); ++i)
        pool.request(i, paths[size_t(i)]);
    QTRY_COMPARE(ready.size(), int(paths.size()));
    std::set<int> cells;
    for (const auto& args : ready) {
        const int cell = args[0].toInt();
        cells.insert(cell);
        QCOMPARE(args[1].value<QImage>().isNull(), cell == 6);
    }
    QCOMPARE(cells.size(), paths.size());

    // What was asked for before a clear() is not handed back after it.
    ready.clear();
    for (int i = 0; i < 6; ++i)
        pool.request(i, paths[size_t(i)]);
    pool.clear();
    pool.request(0, paths[0]);
    QTRY_VERIFY(!ready.isEmpty());
    // Anything still on its way would have been handed back by now.
    QTest::qWait(200);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.back()[0].toInt(), 0);
}

QTEST_GUILESS_MAIN(TestThumbs)
#include "tst_thumbs.moc"
