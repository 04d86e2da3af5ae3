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

using Kind = PictureStructureResult::Kind;
// Lets a Kind be a column of a test table and be fetched by QFETCH.
Q_DECLARE_METATYPE(Kind)

namespace {

// Encodes the picture in memory. A quality of -1 leaves the choice to the format's writer. A
// picture that cannot be written ends the whole program, since the tables could not be built
// without it.
QByteArray written(const QImage& img, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    w.setProgressiveScanWrite(progressive);
    if (!w.write(img))
        qFatal("cannot write %s", format);
    return bytes;
}

// Noise at full quality: entropy-coded data full of stuffed 0xFF bytes.
QImage noise(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    // A fixed start, so that every run makes the same picture and the same file.
    quint32 x = 12345;
    for (int y = 0; y < size.height(); ++y)
        for (int i = 0; i < size.width(); ++i) {
            // A linear congruential generator; the multiplication wraps at 32 bits, which is well
            // defined for an unsigned type.
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat quickly, so they are shifted out. The 24
            // bits left are the colour.
            img.setPixel(i, y, x >> 8);
        }
    return img;
}

QByteArray progressiveJpeg()
{
    // A progressive file holds several scans, so reaching the end of the first one's data is not
    // reaching the end of the picture.
    return written(noise(QSize(120, 80)), "jpeg", 90, true);
}

QByteArray be(quint32 v)
{
    char b[4];
    qToBigEndian<quint32>(v, b);
    // The length is given because the bytes may include zeros, at which a plain C string would
    // end.
    return QByteArray(b, 4);
}

// A JPEG whose EXIF block carries a thumbnail (itself a whole JPEG) at its end,
// as cameras write them; `thumbnailEnd` is where the thumbnail ends.
QByteArray jpegWithThumbnail(qsizetype* thumbnailEnd)
{
    const QByteArray photo = make_jpeg(QSize(200, 100));
    const QByteArray thumbnail = make_jpeg(QSize(16, 8), Qt::green);
    // The 6 keeps the two zero bytes after "Exif", which are part of the block's opening.
    QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray::fromHex("49492a000800000000000000") + thumbnail;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    char length[2];
    // A segment's length counts its own two bytes but not the marker before it, hence the 2. It
    // has to fit in 16 bits, which is why the thumbnail is tiny.
    qToBigEndian<quint16>(quint16(exif.size() + 2), length);
    app1 += QByteArray(length, 2) + exif;
    // The block goes in right after the two-byte start marker. The thumbnail is the last thing in
    // it, so it ends at 2 + app1.size().
    const QByteArray file = photo.left(2) + app1 + photo.mid(2);
    *thumbnailEnd = 2 + app1.size();
    return file;
}

// What some phones write after the end marker: a block of their own.
QByteArray phoneBlock()
{
    // Opens like another JPEG segment, and a well-formed one: its length 0x0042 is 66 = 2 + 16 +
    // 48. A check that went on past the end marker would take it for a part of the picture.
    return QByteArray::fromHex("ffe1") + QByteArray::fromHex("0042") + QByteArray("MotionPhoto_Data", 16)
        + QByteArray(48, '\x11') + QByteArray("SEFH", 4) + QByteArray(8, '\0') + QByteArray("SEFT", 4);
}

// A short video as motion photos append it: an 'ftyp' box and a media box.
QByteArray video()
{
    // The box's length covers the whole box: 4 for the length, 8 for "ftypmp42", 4 for the number
    // and 8 for "mp42isom" make 24.
    const QByteArray ftyp = be(24) + "ftypmp42" + be(0) + "mp42isom";
    const QByteArray mdat = be(8 + 300) + "mdat" + QByteArray(300, '\x5A');
    return ftyp + mdat;
}

QByteArray ico()
{
    const QByteArray png = make_picture("PNG", QSize(16, 16));
    QByteArray dir = QByteArray::fromHex("000001000100") + QByteArray::fromHex("1010000001002000");
    char le[4];
    qToLittleEndian<quint32>(quint32(png.size()), le);
    dir += QByteArray(le, 4);
    // Where the picture starts, right after the directory: 6 + 8 + 4 + 4 = 22. The numbers in an
    // ICO are little-endian, so be() cannot serve here.
    qToLittleEndian<quint32>(22, le);
    dir += QByteArray(le, 4);
    return dir + png;
}

// Qt reads GIF but does not write it: two 1×1 frames, byte by byte, with
// their trailer.
QByteArray animatedGif()
{
    const QByteArray head = QByteArray::fromHex("47494638396101000100800000000000ffffff"
                                                "21ff0b4e45545343415045322e300301000000");
    const QByteArray frame = QByteArray::fromHex("21f90404320000002c00000000010001000002024401" "00");
    // The frames are identical, so losing the second one would not show in the pixels, only in the
    // structure.
    return head + frame + frame + QByteArray::fromHex("3b");
}

// An AVIF's boxes: its type, its metadata, its media (no codec needed to
// tell whole from cut).
QByteArray avif()
{
    // 4 + 8 + 4 + 12 = 28 bytes, the length the box states, so left(28) below takes all of it.
    const QByteArray ftyp = be(28) + "ftypavif" + be(0) + "avifmif1miaf" ;
    const QByteArray meta = be(8 + 40) + "meta" + QByteArray(40, '\x01');
    const QByteArray mdat = be(8 + 500) + "mdat" + QByteArray(500, '\x7E');
    return ftyp.left(28) + meta + mdat;
}

} // namespace

// Two table-driven tests that share no state. structure sends the bytes made by the helpers above
// through the checker, in pieces and as a whole; samePicture sends made-up arrivals through the
// rules that tell which picture repeats which.
class TestPictureCheck : public QObject {
    Q_OBJECT
private slots:
    void structure_data();
    void structure();
    void samePicture_data();
    void samePicture();
};

void TestPictureCheck::structure_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("end");   // Whole: where the picture ends; -1: the file's size

    const QByteArray jpeg = written(noise(QSize(160, 120)), "jpeg", 100);
    // Makes sure that the noise did its work. In a JPEG's data 0xFF is followed by a zero byte to
    // show that it is not a marker, and a file without such pairs would not test that.
    QVERIFY(jpeg.count(QByteArray("\xFF\x00", 2)) > 10);   // stuffed bytes to walk past
    const QByteArray progressive = progressiveJpeg();
    qsizetype thumbnailEnd = 0;
    const QByteArray withThumbnail = jpegWithThumbnail(&thumbnailEnd);
    // Put together by hand, so it is first shown to be readable; otherwise a verdict on it would
    // prove little.
    QVERIFY(!QImage::fromData(withThumbnail).isNull());   // a real picture to any reader
    const QByteArray png = make_picture("PNG", QSize(64, 48));
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    const QByteArray animated = animatedGif();
    QVERIFY(!QImage::fromData(animated).isNull());
    const QByteArray webp = make_picture("WEBP", QSize(64, 48));
    const QByteArray bmp = make_picture("BMP", QSize(64, 48));
    const QByteArray tiff = make_picture("TIFF", QSize(64, 48));
    const QByteArray icon = ico();
    const QByteArray heif = avif();
    const QByteArray junk("\x00\x01\x02\x03 unknown", 12);
    // Stands for the file's own size in the `end` column. The 0 in the rows of other kinds is
    // never compared.
    const qint64 size = -1;

    QTest::newRow("JPEG whole") << jpeg << Kind::Whole << size;
    QTest::newRow("JPEG cut in its data") << jpeg.left(jpeg.size() * 2 / 3) << Kind::Incomplete << 0ll;
    // Half of the two-byte end marker is left, a lone 0xFF.
    QTest::newRow("JPEG without its last byte") << jpeg.chopped(1) << Kind::Incomplete << 0ll;
    QTest::newRow("JPEG cut in its header") << jpeg.left(100) << Kind::Incomplete << 0ll;
    // Bytes after the picture do not spoil it: it stays whole, and `end` tells where it stops,
    // here 2000 bytes before the end of the file.
    QTest::newRow("JPEG and 2000 zero bytes") << jpeg + QByteArray(2000, '\0') << Kind::Whole << qint64(jpeg.size());
    QTest::newRow("JPEG, 0xFF fill and a line end") << jpeg + QByteArray(8, '\xFF') + "\r\n" << Kind::Whole
                                                    << qint64(jpeg.size());
    QTest::newRow("JPEG and a phone's block") << jpeg + phoneBlock() << Kind::Whole << qint64(jpeg.size());
    QTest::newRow("JPEG and a video") << jpeg + video() << Kind::Whole << qint64(jpeg.size());
    QTest::newRow("progressive JPEG whole") << progressive << Kind::Whole << size;
    QTest::newRow("progressive JPEG cut") << progressive.left(progressive.size() / 2) << Kind::Incomplete << 0ll;
    QTest::newRow("JPEG with a thumbnail, whole") << withThumbnail << Kind::Whole << size;
    // The file now ends with the thumbnail's own end marker, so looking at the last two bytes
    // alone would call it whole.
    QTest::newRow("JPEG cut right after its thumbnail") << withThumbnail.left(thumbnailEnd) << Kind::Incomplete
                                                        << 0ll;
    // The length of 1 is less than the two bytes it takes up itself, so there is no way to step
    // over the segment. More bytes would not help, hence Broken and not Incomplete.
    QTest::newRow("JPEG with a segment length below 2") << jpeg.left(2) + QByteArray::fromHex("ffe00001") + jpeg.mid(2)
                                                       << Kind::Broken << 0ll;

    QTest::newRow("PNG whole") << png << Kind::Whole << size;
    // A PNG's last chunk is 12 bytes with no data in it; without 5 of them its checksum and the
    // last letter of its name are gone.
    QTest::newRow("PNG cut") << png.chopped(5) << Kind::Incomplete << 0ll;
    QTest::newRow("PNG and a line end") << png + "\n" << Kind::Whole << qint64(png.size());
    QTest::newRow("PNG and a zero byte") << png + QByteArray(1, '\0') << Kind::Whole << qint64(png.size());
    QTest::newRow("PNG and a video") << png + video() << Kind::Whole << qint64(png.size());
    // Keeps the 8-byte signature and writes the first chunk's length again, with four bytes that
    // are not letters as its name. The original goes on from 16 = 8 + 4 + 4.
    QTest::newRow("PNG with a chunk of no name") << png.left(8) + be(13) + QByteArray(4, '\x01') + png.mid(16)
                                                 << Kind::Broken << 0ll;

    QTest::newRow("GIF whole") << gif << Kind::Whole << size;
    // A missing trailer alone is forgiven, since the image before it is complete. The end is then
    // the end of that image.
    QTest::newRow("GIF without its trailer") << gif.chopped(1) << Kind::Whole << qint64(gif.size() - 1);
    QTest::newRow("GIF cut in its image") << gif.chopped(4) << Kind::Incomplete << 0ll;
    QTest::newRow("animated GIF whole") << animated << Kind::Whole << size;
    QTest::newRow("animated GIF and 1 byte") << animated + "x" << Kind::Whole << qint64(animated.size());
    QTest::newRow("animated GIF and 100 bytes") << animated + QByteArray(100, '\x07') << Kind::Whole
                                                << qint64(animated.size());
    // The line end must not be taken for the trailer, nor counted into the picture.
    QTest::newRow("animated GIF without trailer, and a line end") << animated.chopped(1) + "\n" << Kind::Whole
                                                                  << qint64(animated.size() - 1);
    // Takes the trailer and the last five bytes of the second frame. The complete first frame is
    // not enough for a whole file.
    QTest::newRow("animated GIF cut in its second frame") << animated.chopped(6) << Kind::Incomplete << 0ll;

    QTest::newRow("WebP whole") << webp << Kind::Whole << size;
    QTest::newRow("WebP cut") << webp.chopped(10) << Kind::Incomplete << 0ll;
    QTest::newRow("WebP and bytes after") << webp + QByteArray(40, '\0') << Kind::Whole << qint64(webp.size());
    QTest::newRow("BMP whole") << bmp << Kind::Whole << size;
    QTest::newRow("BMP cut") << bmp.chopped(100) << Kind::Incomplete << 0ll;
    QTest::newRow("BMP and bytes after") << bmp + "\r\n" << Kind::Whole << qint64(bmp.size());
    QTest::newRow("TIFF whole") << tiff << Kind::Whole << size;
    // A TIFF's header is 8 bytes long, so 6 break off inside it.
    QTest::newRow("TIFF cut in its header") << tiff.left(6) << Kind::Incomplete << 0ll;
    QTest::newRow("ICO whole") << icon << Kind::Whole << size;
    // The 22-byte directory is untouched; it is the picture it points to that is too short.
    QTest::newRow("ICO cut") << icon.chopped(30) << Kind::Incomplete << 0ll;
    QTest::newRow("AVIF whole") << heif << Kind::Whole << size;
    // The last box states 508 bytes and only 458 of them are there.
    QTest::newRow("AVIF cut") << heif.chopped(50) << Kind::Incomplete << 0ll;
    QTest::newRow("AVIF and zero bytes") << heif + QByteArray(5, '\0') << Kind::Whole << qint64(heif.size());
    QTest::newRow("EMF whole") << make_emf() << Kind::Whole << size;
    QTest::newRow("EMF cut") << make_emf().chopped(20) << Kind::Incomplete << 0ll;
    QTest::newRow("WMF whole") << make_wmf() << Kind::Whole << size;
    QTest::newRow("WMF cut") << make_wmf().chopped(20) << Kind::Incomplete << 0ll;

    const QByteArray svg("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                         "<rect width=\"4\" height=\"4\" fill=\"red\"/></svg>\n");
    QTest::newRow("SVG") << svg << Kind::Whole << size;
    // The eight bytes are the line end, "</svg>" and the last character of the rect, so the root
    // element is never closed.
    QTest::newRow("SVG cut") << svg.left(svg.size() - 8) << Kind::Incomplete << 0ll;
    QTest::newRow("XPM") << make_picture("XPM", QSize(8, 8)) << Kind::Whole << size;
    QTest::newRow("XBM") << make_picture("XBM", QSize(8, 8)) << Kind::Whole << size;
    // All readable characters, yet a picture and not a text.
    QTest::newRow("ASCII PGM") << QByteArray("P2\n2 2\n255\n0 255\n255 0\n") << Kind::Whole << size;
    QTest::newRow("raw PGM") << make_picture("PGM", QSize(8, 8)) << Kind::Whole << size;

    QTest::newRow("JSON") << QByteArray("{\"error\": \"not found\"}\n") << Kind::Text << 0ll;
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html>\n<html><body>Pryč</body></html>") << Kind::Text << 0ll;
    // Opens with the same XML declaration as the SVG above, so that line cannot decide; what
    // follows it has to.
    QTest::newRow("XML") << QByteArray("<?xml version=\"1.0\"?>\n<Error><Code>NoSuchKey</Code></Error>") << Kind::Text
                         << 0ll;
    QTest::newRow("plain text") << QByteArray("Access denied\r\n") << Kind::Text << 0ll;
    // A BMP starts with the same two letters, so these alone must not make a picture of it.
    QTest::newRow("a text opening with BM") << QByteArray("BMW 320d, 2 kusy\n") << Kind::Text << 0ll;
    QTest::newRow("a long text") << QByteArray(10000, 'a') << Kind::Text << 0ll;
    QTest::newRow("PDF") << QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n") << Kind::NotPicture << 0ll;
    // Starts with an 'ftyp' box as the AVIF does, so the box's name is not enough to tell a
    // picture.
    QTest::newRow("a video") << video() << Kind::NotPicture << 0ll;
    QTest::newRow("unknown binary") << junk << Kind::NotPicture << 0ll;
    // Nothing is ever fed for this row, so finish() has to give a verdict without any bytes.
    QTest::newRow("an empty body") << QByteArray() << Kind::Empty << 0ll;
}

void TestPictureCheck::structure()
{
    QFETCH(QByteArray, file);
    QFETCH(Kind, kind);
    QFETCH(qint64, end);
    // The same verdict however the bytes are cut into the chunks they arrive in.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(1000), file.size() + 1}) {
        // A fresh checker for each chunk size, because it carries its state from one feed to the
        // next.
        PictureStructure s;
        // Chunks of 1 split every marker and length field, 7 cuts them at shifting places, and
        // size + 1 hands the file over in one piece. The last chunk is shortened to what is left.
        for (qsizetype at = 0; at < file.size(); at += chunk)
            s.feed(file.constData() + at, size_t(std::min(chunk, file.size() - at)));
        const PictureStructureResult r = s.finish();
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.size, qint64(file.size()));
        if (kind == Kind::Whole)
            QCOMPARE(r.end, end < 0 ? qint64(file.size()) : end);
    }
    // Only a whole picture or another file is kept.
    const PictureVerdict v = picture_verdict(check_structure(file));
    // The two tests have to agree: Incomplete, Broken, Text and Empty must all get some other
    // verdict than these two.
    QCOMPARE(v == PictureVerdict::Whole || v == PictureVerdict::Unknown, kind == Kind::Whole || kind == Kind::NotPicture);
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
    // All three are the same picture. As they arrive, 3 is first and stays the original, so 5 and
    // 1 repeat it. By number, 1 takes over when it comes, and 3 and 5 both turn into its copies.
    QTest::newRow("a lower number arrives later") << A{{3, 7, 100}, {5, 7, 100}, {1, 7, 100}}
                                                  << V{{1, 3}, {3, 0}, {5, 3}} << V{{1, 0}, {3, 1}, {5, 1}};
    // The fingerprints match but 100 and 101 bytes do not, and both are needed for a repeat.
    QTest::newRow("same fingerprint, other size") << A{{1, 7, 100}, {2, 7, 101}} << V{{1, 0}, {2, 0}}
                                                  << V{{1, 0}, {2, 0}};
    QTest::newRow("an empty body is no picture") << A{{1, 7, 0}, {2, 7, 0}} << V{{1, 0}, {2, 0}} << V{{1, 0}, {2, 0}};
    // As they arrive, the second 4 must not become a copy of 2 or of itself. By number, 2 takes
    // over and 4 stays its copy.
    QTest::newRow("a number again keeps its place") << A{{4, 7, 100}, {2, 7, 100}, {4, 7, 100}}
                                                    << V{{2, 4}, {4, 0}} << V{{2, 0}, {4, 2}};
}

void TestPictureCheck::samePicture()
{
    QFETCH(Arrivals, arrivals);
    SamePictureRule asArrived, byNumber;
    PlaceholderRules job;
    Verdicts arrivedState, numberState;
    // Given to the rule as the rank of each picture; the other rule gets the number itself, and
    // that is the only difference between the two.
    qint64 order = 0;
    for (const auto& [number, body, size] : arrivals) {
        // The first judgement returned is for the number just added. Others may follow for
        // pictures whose original has changed, and the state is kept from these answers alone, so
        // an unreported change would show at the end.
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
        // Any other kind of verdict counts as no repeat, like the 0 in the table. The comparison
        // is made at once, with the state as it is after this arrival.
        QCOMPARE(v.kind == PlaceholderVerdict::Kind::SameAs ? int(v.sameAs) : 0, arrivedState[number]);
    }
    // Compares with the table's column of that name, once all the arrivals are in.
    QTEST(arrivedState, "asArrived");
    QTEST(numberState, "byNumber");
}

// QImage and its readers and writers work without a display, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPictureCheck)
#include "tst_picture_check.moc"
