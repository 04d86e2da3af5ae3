// The check of a folder below the window: what a file's verdict is from what
// is found in it, the same-picture rule in any order of arrival, the final
// box's counts, which files are the series', and the check on its threads.

#include "check/check_summary.h"
#include "check/file_examiner.h"
#include "check/folder_check.h"
#include "check/same_pictures.h"
#include "job/series_files.h"

#include "fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using Arrivals = QList<QPair<int, int>>;
using CopyOf = QMap<int, int>;

namespace {

// A picture with detail in it, so that its compressed data is long enough to damage in the middle.
QByteArray noisy(const char* format, int seed)
{
    QImage image(160, 120, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, and different seeds give bodies that do
    // not match by chance.
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// The scan cut in its middle, the end marker put back: ends that look whole.
QByteArray jpegCutInside(const QByteArray& jpeg)
{
    // Keeps the first 60 % of the bytes, so 20000 become 12000 plus the two of the marker. A check
    // that looks only at the start and the end would pass this file.
    return jpeg.left(jpeg.size() * 6 / 10) + QByteArray("\xFF\xD9", 2);
}

FileVerdict verdictOf(const QString& path)
{
    FileExaminer examiner;
    return judgeFile(examiner.examine(path));
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a _data slot before its namesake,
// once per row. The last three tests write real files and need a running event loop.
class TestFolderCheck : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void samePictures_data();
    void samePictures();
    void summary_data();
    void summary();
    void seriesFilesOfFolder();
    void checksFolderOnThreads();
    void checksAgainAgainstEarlierFiles();
    void stopTellsNothingMore();
};

void TestFolderCheck::verdicts_data()
{
    // The values of a row must follow the order of these columns. verdicts() fetches them by name
    // and type, so a change here needs the same change there.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");   // empty: any reason other than the check's own texts

    const QByteArray jpeg = noisy("jpeg", 1);
    const QByteArray png = noisy("png", 2);
    // Kept as int, so the column needs no metatype for the enum and a failed comparison prints a
    // number.
    const int ok = int(CheckStatus::Ok), damaged = int(CheckStatus::Damaged);
    const QString cut = "Obrázek je neúplný nebo poškozený";
    QTest::newRow("whole JPEG") << jpeg << "a.jpg" << ok << "";
    QTest::newRow("JPEG cut short") << jpeg.left(jpeg.size() / 2) << "a.jpg" << damaged << cut;
    // The empty reason sends this row to the last branch of verdicts(): some reason must be given,
    // but not the text for a cut file.
    QTest::newRow("JPEG damaged inside, ends whole") << jpegCutInside(jpeg) << "a.jpg" << damaged << "";
    QTest::newRow("JPEG with padding after its end") << jpeg + QByteArray(8, '\0') << "a.jpg" << ok << "";
    QTest::newRow("whole PNG") << png << "a.png" << ok << "";
    // The closing IEND chunk of a PNG takes 12 bytes, so losing 20 removes it and 8 bytes of what
    // stands before it.
    QTest::newRow("PNG cut short") << png.left(png.size() - 20) << "a.png" << damaged << cut;
    QTest::newRow("PPM, a type the cheap check does not know") << make_picture("ppm", QSize(30, 20)) << "a.ppm" << ok
                                                                << "";
    QTest::newRow("whole BMP") << make_picture("bmp", QSize(30, 20)) << "a.bmp" << ok << "";
    // The name says JPEG, yet the expected reason speaks of text: the bytes decide, not the
    // extension.
    QTest::newRow("JSON named as a picture") << QByteArray("{\"error\": \"not found\"}") << "a.jpg" << damaged
                                              << "Server poslal text místo obrázku";
    QTest::newRow("empty") << QByteArray() << "a.jpg" << damaged << "Soubor je prázdný";
    QTest::newRow("bytes of no picture type") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x80\x81", 11)
                                               << "a.jpg" << damaged << "Soubor není obrázek známého typu";
}

void TestFolderCheck::verdicts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    write_file(dir.filePath(name), bytes);
    const FileVerdict v = verdictOf(dir.filePath(name));
    QCOMPARE(int(v.status), status);
    // An Ok file must carry no reason at all. A damaged one must match the row's text exactly or,
    // where the row gives none, have a reason that does not begin like the text for a cut file.
    if (status == int(CheckStatus::Ok))
        QCOMPARE(v.reason, QString());
    else if (!reason.isEmpty())
        QCOMPARE(v.reason, reason);
    else
        QVERIFY2(!v.reason.isEmpty() && !v.reason.startsWith("Obrázek je"), qPrintable(v.reason));
}

void TestFolderCheck::samePictures_data()
{
    // Files in the order they come back from the threads: counter and body.
    QTest::addColumn<Arrivals>("arrivals");
    // Every file's final state: the counter it is a copy of, 0 for none.
    QTest::addColumn<CopyOf>("copyOf");
    using A = Arrivals;
    using C = CopyOf;
    QTest::newRow("in order") << A{{1, 7}, {2, 8}, {3, 7}} << C{{1, 0}, {2, 0}, {3, 1}};
    // 3 arrives first and is nobody's copy, then 5 becomes a copy of 3. When 1 arrives, both must
    // be pointed at 1, so a single add() has to report files that came earlier.
    QTest::newRow("the first comes last") << A{{3, 7}, {5, 7}, {1, 7}} << C{{1, 0}, {3, 1}, {5, 1}};
    // 2 takes over from 5, so 9 must then be a copy of 2, although 5 was the first to arrive.
    QTest::newRow("an earlier one in the middle") << A{{5, 7}, {2, 7}, {9, 7}} << C{{2, 0}, {5, 2}, {9, 2}};
    QTest::newRow("all different") << A{{2, 1}, {1, 2}, {3, 3}} << C{{1, 0}, {2, 0}, {3, 0}};
}

void TestFolderCheck::samePictures()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(CopyOf, copyOf);
    SamePictures same;
    // Filled only from the changes add() reports. A change it left out would leave an old value
    // here and fail the final comparison.
    QMap<int, int> state;
    for (const auto& [counter, body] : arrivals) {
        // The last argument is the same for all files, so in these rows only the body number tells
        // pictures apart.
        const auto changes = same.add(counter, quint64(body), 100);
        // The file just added must come first in the list, before any earlier files whose state it
        // changed.
        QCOMPARE(changes.front().counter, qint64(counter));
        for (const auto& j : changes)
            state[int(j.counter)] = j.copyOf ? int(*j.copyOf) : 0;
    }
    QCOMPARE(state, copyOf);
}

void TestFolderCheck::summary_data()
{
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("placeholders");
    QTest::addColumn<QString>("text");
    // Czech has separate forms for 1, for 2 to 4, and for 0 and 5 upwards. The total picks the
    // verb and noun, here 117 + 2 + 1 = 120, while the damaged and the placeholders each pick
    // their own ending.
    QTest::newRow("many") << 117 << 2 << 1 << "Zkontrolováno 120 souborů: 117 v pořádku, 2 poškozené, 1 zástupný.";
    QTest::newRow("one") << 1 << 0 << 0 << "Zkontrolován 1 soubor: 1 v pořádku, 0 poškozených, 0 zástupných.";
    QTest::newRow("few") << 2 << 1 << 0 << "Zkontrolovány 3 soubory: 2 v pořádku, 1 poškozený, 0 zástupných.";
    QTest::newRow("five damaged") << 0 << 5 << 0 << "Zkontrolováno 5 souborů: 0 v pořádku, 5 poškozených, 0 zástupných.";
    // 23 takes the form for many although it ends in 3: the whole number decides, not its last
    // digit.
    QTest::newRow("placeholders") << 20 << 0 << 3 << "Zkontrolováno 23 souborů: 20 v pořádku, 0 poškozených, 3 zástupné.";
}

void TestFolderCheck::summary()
{
    QFETCH(int, ok);
    QFETCH(int, damaged);
    QFETCH(int, placeholders);
    QFETCH(QString, text);
    QCOMPARE(checkSummary({ok, damaged, placeholders}), text);
    // The part before the first colon, closed with a full stop, must equal the short text: for 120
    // files "Zkontrolováno 120 souborů."
    QCOMPARE(checkedCount(ok + damaged + placeholders), text.section(':', 0, 0) + '.');
}

void TestFolderCheck::seriesFilesOfFolder()
{
    QTemporaryDir dir;
    for (const char* name : {"x001.jpg", "x002.jpg", "x003.png", "x0004.jpg", "x005", "x1000.jpg", "y006.jpg",
                             "x007.jpg.part", "x008.gif"})
        write_file(dir.filePath(name), "a");
    // An empty file still belongs to the series: membership goes by the name, and the content is
    // left to the check.
    write_file(dir.filePath("x009.jpg"), QByteArray());
    QList<qint64> counters;
    QStringList names;
    // Counters are padded to 3 digits and start at 2. That admits x1000, which has outgrown the
    // padding, but not x0004, as 4 would be written 004.
    for (const SeriesFile& f : seriesFiles(dir.path(), "x", 3, 2)) {
        counters << f.counter;
        names << QFileInfo(f.path).fileName();
    }
    // Before the first counter, one zero too many, another base or a temporary name: not the series'.
    QCOMPARE(counters, (QList<qint64>{2, 3, 5, 8, 9, 1000}));
    QCOMPARE(names, (QStringList{"x002.jpg", "x003.png", "x005", "x008.gif", "x009.jpg", "x1000.jpg"}));
}

void TestFolderCheck::checksFolderOnThreads()
{
    QTemporaryDir dir;
    const QByteArray a = noisy("jpeg", 3), b = noisy("png", 4);
    write_file(dir.filePath("x1.jpg"), a);
    write_file(dir.filePath("x2.png"), b);
    write_file(dir.filePath("x3.jpg"), a.left(a.size() / 3));
    write_file(dir.filePath("x4.jpg"), a);
    write_file(dir.filePath("x5.png"), b);
    // The callbacks hold these locals by reference. Declared before the check, they are destroyed
    // after it.
    int batches = 0;
    bool finished = false;
    std::vector<size_t> told;
    // The function turns a file's counter into the number shown to the user. Adding 100 makes the
    // two differ, so a reason that printed the bare counter would fail below.
    FolderCheck check(filesToCheck(seriesFiles(dir.path(), "x", 1, 1)), [](qint64 c) { return c + 100; },
                      {[&](const std::vector<size_t>& rows) {
                           ++batches;
                           told.insert(told.end(), rows.begin(), rows.end());
                       },
                       {}, [&] { finished = true; }},
                      2);
    check.start();
    // Waits with the event loop running, and fails if the end is not told within the macro's time
    // limit.
    QTRY_VERIFY(finished);
    QVERIFY(!check.running());
    // One call may carry several rows, but there must not be more calls than the five files.
    QVERIFY(batches <= 5);
    const auto& f = check.files();
    QCOMPARE(f.size(), size_t(5));
    // Rows follow the counters, not the order in which the threads finish. x1 and x2 are the
    // lowest of their pairs, so they stay Ok even if x4 or x5 is examined first.
    QCOMPARE(int(f[0].status), int(CheckStatus::Ok));
    QCOMPARE(int(f[1].status), int(CheckStatus::Ok));
    QCOMPARE(int(f[2].status), int(CheckStatus::Damaged));
    QCOMPARE(f[2].reason, QString("Obrázek je neúplný nebo poškozený"));
    QCOMPARE(int(f[3].status), int(CheckStatus::Placeholder));
    // Row 3 is counter 4, a copy of counter 1, which is shown as 1 + 100 = 101.
    QCOMPARE(f[3].reason, QString("Stejný obrázek jako č. 101 (zástupný obrázek?)"));
    QCOMPARE(f[4].reason, QString("Stejný obrázek jako č. 102 (zástupný obrázek?)"));
    // A placeholder is not counted as Ok as well: 2 + 1 + 2 gives the five files.
    QCOMPARE(check.counts(), (CheckCounts{2, 1, 2}));
    // Looks only for the presence of each row, so the order of telling and repeated rows do not
    // matter.
    for (size_t row = 0; row < 5; ++row)
        QVERIFY(std::find(told.begin(), told.end(), row) != told.end());
}

void TestFolderCheck::checksAgainAgainstEarlierFiles()
{
    // Files found in order before are not opened again, but a file checked
    // now is still compared with them.
    QTemporaryDir dir;
    const QByteArray a = noisy("jpeg", 5);
    write_file(dir.filePath("x1.jpg"), a);
    write_file(dir.filePath("x2.jpg"), a);
    bool finished = false;
    std::vector<CheckedFile> files;
    {
        // The inner scope ends the first check before the folder is changed, so its results have
        // to be copied out into files.
        FolderCheck first(filesToCheck(seriesFiles(dir.path(), "x", 1, 1)), [](qint64 c) { return c; },
                          {{}, {}, [&] { finished = true; }});
        first.start();
        QTRY_VERIFY(finished);
        files = first.files();
    }
    QVERIFY(QFile::remove(dir.filePath("x1.jpg")));   // not read again: its verdict stands
    // Pending marks the one file to be examined; row 0 keeps its earlier verdict.
    files[1].status = CheckStatus::Pending;
    // Both checks set the same flag. Left true, it would let the second wait pass at once.
    finished = false;
    qint64 total = -1;
    FolderCheck again(files, [](qint64 c) { return c; },
                      {{}, [&](qint64, qint64 t, qint64) { total = t; }, [&] { finished = true; }});
    again.start();
    QTRY_VERIFY(finished);
    // The total counts only the files to be examined, 1 of the 2 in the list.
    QCOMPARE(total, qint64(1));
    QCOMPARE(int(again.files()[0].status), int(CheckStatus::Ok));
    // x1.jpg is gone from the disk, so the match can only come from what its CheckedFile entry
    // carried over.
    QCOMPARE(int(again.files()[1].status), int(CheckStatus::Placeholder));
    QCOMPARE(again.files()[1].reason, QString("Stejný obrázek jako č. 1 (zástupný obrázek?)"));
}

void TestFolderCheck::stopTellsNothingMore()
{
    QTemporaryDir dir;
    const QByteArray a = noisy("jpeg", 6);
    // The number after the picture's end makes all 400 bodies different while the picture stays
    // whole.
    for (int i = 1; i <= 400; ++i)
        write_file(dir.filePath(QString("x%1.jpg").arg(i)), a + QByteArray::number(i));
    qint64 lastDone = 0;
    bool finished = false;
    // Held by pointer, so that the test can destroy the check while the folder still exists.
    auto check = std::make_unique<FolderCheck>(filesToCheck(seriesFiles(dir.path(), "x", 1, 1)),
                                               [](qint64 c) { return c; },
                                               FolderCheckEvents{{}, [&](qint64 d, qint64, qint64) { lastDone = d; },
                                                                 [&] { finished = true; }},
                                               1);
    check->start();
    check->stop();
    QVERIFY(!check->running());
    const qint64 atStop = lastDone;
    // Runs the event loop for 200 ms, so that anything still queued at the stop would arrive and
    // show up in lastDone or finished.
    QTest::qWait(200);
    QCOMPARE(lastDone, atStop);
    QVERIFY(!finished);
    int unchecked = 0;
    for (const CheckedFile& f : check->files())
        unchecked += f.status == CheckStatus::Pending;
    // At most 9 of the 400 files may have got a verdict before the stop; the rest must still be
    // Pending, not marked as damaged.
    QVERIFY(unchecked > 390);
    check.reset();   // its threads end after at most the file each had open
}

// Creates the application object whose event loop the waits above run on. The moc include must
// follow because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestFolderCheck)
#include "tst_folder_check.moc"
