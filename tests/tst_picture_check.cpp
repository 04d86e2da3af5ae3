// The cheap check of a received picture, over real files made here: whole,
// cut short, padded, and texts sent in a picture's place.

#include "job/picture_check.h"
#include "job/placeholder_rules.h"
#include "job/same_picture.h"

#include "fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

Q_DECLARE_METATYPE(PictureVerdict)

namespace {

PictureVerdict check(const QByteArray& file, bool typeSaysImage = true)
{
    return check_picture({file.left(kPictureHeadBytes), file.right(kPictureTailBytes), file.size()}, typeSaysImage);
}

QByteArray progressiveJpeg()
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setProgressiveScanWrite(true);
    if (!w.write(img))
        qFatal("cannot write a progressive JPEG");
    return bytes;
}

// A JPEG whose EXIF block carries a thumbnail (itself a whole JPEG) at its end,
// as cameras write them; `thumbnailEnd` is where the thumbnail ends.
QByteArray jpegWithThumbnail(qsizetype* thumbnailEnd)
{
    const QByteArray photo = make_jpeg(QSize(200, 100));
    const QByteArray thumbnail = make_jpeg(QSize(16, 8), Qt::green);
    QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray::fromHex("49492a000800000000000000") + thumbnail;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    char length[2];
    qToBigEndian<quint16>(quint16(exif.size() + 2), length);
    app1 += QByteArray(length, 2) + exif;
    const QByteArray file = photo.left(2) + app1 + photo.mid(2);
    *thumbnailEnd = 2 + app1.size();
    return file;
}

QByteArray ico()
{
    const QByteArray png = make_picture("PNG", QSize(16, 16));
    QByteArray dir = QByteArray::fromHex("000001000100") + QByteArray::fromHex("1010000001002000");
    char le[4];
    qToLittleEndian<quint32>(quint32(png.size()), le);
    dir += QByteArray(le, 4);
    qToLittleEndian<quint32>(22, le);
    dir += QByteArray(le, 4);
    return dir + png;
}

} // namespace

class TestPictureCheck : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void samePicture_data();
    void samePicture();
};

void TestPictureCheck::verdicts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("typeSaysImage");
    QTest::addColumn<PictureVerdict>("verdict");
    using V = PictureVerdict;

    const QByteArray jpeg = make_jpeg(QSize(300, 200));
    const QByteArray progressive = progressiveJpeg();
    qsizetype thumbnailEnd = 0;
    const QByteArray withThumbnail = jpegWithThumbnail(&thumbnailEnd);
    QVERIFY(!QImage::fromData(withThumbnail).isNull());   // a real picture to any reader
    const QByteArray png = make_picture("PNG", QSize(64, 48));
    // Qt reads GIF but does not write it: a 1×1 picture, byte by byte.
    const QByteArray gif = QByteArray::fromHex("4749463839610100010080000000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    const QByteArray webp = make_picture("WEBP", QSize(64, 48));
    const QByteArray bmp = make_picture("BMP", QSize(64, 48));
    const QByteArray icon = ico();

    QTest::newRow("JPEG whole") << jpeg << true << V::Whole;
    QTest::newRow("JPEG cut in its data") << jpeg.left(jpeg.size() * 2 / 3) << true << V::Damaged;
    QTest::newRow("JPEG without its last byte") << jpeg.chopped(1) << true << V::Damaged;
    QTest::newRow("JPEG padded with zeros") << jpeg + QByteArray(16, '\0') << true << V::Whole;
    QTest::newRow("JPEG padded with 0xFF and a line end") << jpeg + QByteArray(8, '\xFF') + "\r\n" << true << V::Whole;
    QTest::newRow("JPEG followed by much more than padding") << jpeg + QByteArray(100, '\0') << true << V::Damaged;
    QTest::newRow("progressive JPEG whole") << progressive << true << V::Whole;
    QTest::newRow("progressive JPEG cut") << progressive.left(progressive.size() / 2) << true << V::Damaged;
    QTest::newRow("JPEG with a thumbnail, whole") << withThumbnail << true << V::Whole;
    QTest::newRow("JPEG cut right after its thumbnail") << withThumbnail.left(thumbnailEnd) << true << V::Damaged;
    QTest::newRow("PNG whole") << png << true << V::Whole;
    QTest::newRow("PNG cut") << png.chopped(5) << true << V::Damaged;
    QTest::newRow("GIF whole") << gif << true << V::Whole;
    QTest::newRow("GIF cut") << gif.chopped(1) << true << V::Damaged;
    QTest::newRow("WebP whole") << webp << true << V::Whole;
    QTest::newRow("WebP cut") << webp.chopped(10) << true << V::Damaged;
    QTest::newRow("BMP whole") << bmp << true << V::Whole;
    QTest::newRow("BMP cut") << bmp.chopped(100) << true << V::Damaged;
    QTest::newRow("ICO whole") << icon << true << V::Whole;
    QTest::newRow("ICO cut") << icon.chopped(30) << true << V::Damaged;
    QTest::newRow("EMF whole") << make_emf() << true << V::Whole;
    QTest::newRow("EMF cut") << make_emf().chopped(20) << true << V::Damaged;
    QTest::newRow("WMF whole") << make_wmf() << true << V::Whole;
    QTest::newRow("WMF cut") << make_wmf().chopped(20) << true << V::Damaged;

    QTest::newRow("JSON sent as image/jpeg") << QByteArray("{\"error\": \"not found\"}\n") << true << V::Text;
    QTest::newRow("HTML sent as image/png") << QByteArray("<!DOCTYPE html>\n<html><body>Pryč</body></html>") << true
                                            << V::Text;
    QTest::newRow("plain text sent as image/gif") << QByteArray("Access denied\r\n") << true << V::Text;
    QTest::newRow("text as application/octet-stream is saved") << QByteArray("{\"a\": 1}") << false << V::Unknown;
    QTest::newRow("SVG is a picture") << QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"x\"/>") << true << V::Unknown;
    QTest::newRow("unknown binary is saved") << QByteArray("\x00\x01\x02\x03 unknown", 12) << true << V::Unknown;
    QTest::newRow("an empty body") << QByteArray() << true << V::Empty;
}

void TestPictureCheck::verdicts()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, typeSaysImage);
    QTEST(check(file, typeSaysImage), "verdict");
}

using Arrival = std::tuple<int, int, int>;   // number, body, size
using Arrivals = QList<Arrival>;
using Verdicts = QMap<int, int>;              // number: the number it repeats, 0 for none
Q_DECLARE_METATYPE(Arrivals)

void TestPictureCheck::samePicture_data()
{
    // One rule, two orders: the job's pictures as they arrive (a picture once
    // saved stays saved), a folder's files by counter (a lower one found later
    // takes over).
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<Verdicts>("asArrived");
    QTest::addColumn<Verdicts>("byNumber");
    using A = Arrivals;
    using V = Verdicts;
    QTest::newRow("in order") << A{{1, 7, 100}, {2, 8, 100}, {3, 7, 100}} << V{{1, 0}, {2, 0}, {3, 1}}
                              << V{{1, 0}, {2, 0}, {3, 1}};
    QTest::newRow("a lower number arrives later") << A{{3, 7, 100}, {5, 7, 100}, {1, 7, 100}}
                                                  << V{{1, 3}, {3, 0}, {5, 3}} << V{{1, 0}, {3, 1}, {5, 1}};
    QTest::newRow("same fingerprint, other size") << A{{1, 7, 100}, {2, 7, 101}} << V{{1, 0}, {2, 0}}
                                                  << V{{1, 0}, {2, 0}};
    QTest::newRow("an empty body is no picture") << A{{1, 7, 0}, {2, 7, 0}} << V{{1, 0}, {2, 0}} << V{{1, 0}, {2, 0}};
    QTest::newRow("a number again keeps its place") << A{{4, 7, 100}, {2, 7, 100}, {4, 7, 100}}
                                                    << V{{2, 4}, {4, 0}} << V{{2, 0}, {4, 2}};
}

void TestPictureCheck::samePicture()
{
    QFETCH(Arrivals, arrivals);
    SamePictureRule asArrived, byNumber;
    PlaceholderRules job;
    Verdicts arrivedState, numberState;
    qint64 order = 0;
    for (const auto& [number, body, size] : arrivals) {
        const auto arrived = asArrived.add(number, order++, quint64(body), size);
        QCOMPARE(arrived.front().number, qint64(number));
        for (const auto& j : arrived)
            arrivedState[int(j.number)] = j.copyOf ? int(*j.copyOf) : 0;
        const auto counted = byNumber.add(number, number, quint64(body), size);
        QCOMPARE(counted.front().number, qint64(number));
        for (const auto& j : counted)
            numberState[int(j.number)] = j.copyOf ? int(*j.copyOf) : 0;
        // The job's placeholder rules take the order of arrival, with no redirect.
        const QString url = QString("http://x/%1.jpg").arg(number);
        const PlaceholderVerdict v = job.judge(number, url, url, quint64(body), size);
        QCOMPARE(v.kind == PlaceholderVerdict::Kind::SameAs ? int(v.sameAs) : 0, arrivedState[number]);
    }
    QTEST(arrivedState, "asArrived");
    QTEST(numberState, "byNumber");
}

QTEST_GUILESS_MAIN(TestPictureCheck)
#include "tst_picture_check.moc"
