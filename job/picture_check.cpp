#include "job/picture_check.h"

#include <QtEndian>

#include <algorithm>

namespace {

// Bytes a writer may leave after a JPEG's end: zero bytes, 0xFF fill, a line end.
constexpr int kJpegPadding = 32;

quint32 le32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

quint16 le16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

bool startsWith(const QByteArray& b, const char* magic, qsizetype at = 0)
{
    return b.mid(at).startsWith(QByteArrayView(magic));
}

PictureVerdict verdict(bool whole)
{
    return whole ? PictureVerdict::Whole : PictureVerdict::Damaged;
}

quint16 be16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

// The segments before the picture's data, as far as the head holds them:
// each must end before the file does, with room for the end marker. A file
// cut right after an EXIF thumbnail ends with the thumbnail's end marker, but
// inside the segment that holds it.
bool jpegSegmentsFit(const PictureEnds& e)
{
    const QByteArray& h = e.head;
    qsizetype at = 2;
    while (at + 4 <= h.size()) {
        if (static_cast<unsigned char>(h[at]) != 0xFF)
            return true;   // not a marker: the rest is the tail's to judge
        const auto marker = static_cast<unsigned char>(h[at + 1]);
        if (marker == 0xFF) {
            ++at;   // fill before a marker
            continue;
        }
        if (marker == 0xDA)
            return true;   // the scan's data follow
        if (marker == 0xD9)
            return false;  // ends before any picture
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const qint64 end = at + 2 + be16(h, at + 2);
        if (end + 2 > e.size)
            return false;
        at = qsizetype(std::min<qint64>(end, h.size()));
    }
    return true;
}

PictureVerdict jpeg(const PictureEnds& e)
{
    if (!jpegSegmentsFit(e))
        return PictureVerdict::Damaged;
    // The end marker, then at most a little padding.
    const QByteArray& t = e.tail;
    qsizetype end = t.size();
    for (int padding = 0; end > 0 && padding < kJpegPadding; ++padding) {
        const auto c = static_cast<unsigned char>(t[end - 1]);
        if (c != 0x00 && c != 0xFF && c != '\r' && c != '\n')
            break;
        --end;
    }
    return verdict(end >= 2 && static_cast<unsigned char>(t[end - 2]) == 0xFF
                   && static_cast<unsigned char>(t[end - 1]) == 0xD9);
}

PictureVerdict png(const PictureEnds& e)
{
    static const QByteArray iend = QByteArray::fromHex("0000000049454e44ae426082");
    return verdict(e.tail.endsWith(iend));
}

PictureVerdict gif(const PictureEnds& e)
{
    return verdict(!e.tail.isEmpty() && e.tail.back() == 0x3B);
}

PictureVerdict webp(const PictureEnds& e)
{
    return verdict(qint64(le32(e.head, 4)) + 8 == e.size);
}

PictureVerdict bmp(const PictureEnds& e)
{
    const quint32 declared = le32(e.head, 2);
    return verdict(declared >= 26 && qint64(declared) <= e.size);
}

PictureVerdict ico(const PictureEnds& e)
{
    const int count = le16(e.head, 4);
    if (count == 0 || 6 + 16 * qint64(count) > e.size)
        return PictureVerdict::Damaged;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= e.head.size(); ++i) {
        const qint64 bytes = le32(e.head, 6 + 16 * i + 8);
        const qint64 offset = le32(e.head, 6 + 16 * i + 12);
        if (bytes == 0 || offset + bytes > e.size)
            return PictureVerdict::Damaged;
    }
    return PictureVerdict::Whole;
}

PictureVerdict emf(const PictureEnds& e)
{
    const quint32 declared = le32(e.head, 48);   // nBytes of the header record
    return verdict(declared >= 88 && qint64(declared) <= e.size);
}

PictureVerdict wmf(const PictureEnds& e, qsizetype header)
{
    // mtSize counts 16-bit words of the metafile after a placeable header.
    const qint64 words = le32(e.head, header + 6);
    return verdict(words >= 9 && header + 2 * words <= e.size);
}

bool isSvg(const QByteArray& head)
{
    const QByteArray start = head.left(512).trimmed();
    return start.startsWith("<svg") || (start.startsWith("<?xml") && head.contains("<svg"));
}

// No control characters but white space, no NUL: what a JSON, XML or plain
// text error looks like, in any ASCII-compatible encoding.
bool looksLikeText(const QByteArray& head)
{
    const QByteArray start = head.left(512);
    if (start.isEmpty())
        return false;
    return std::all_of(start.begin(), start.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

} // namespace

PictureVerdict check_picture(const PictureEnds& e, bool typeSaysImage)
{
    if (e.size <= 0)
        return PictureVerdict::Empty;
    const QByteArray& h = e.head;
    if (startsWith(h, "\xFF\xD8\xFF"))
        return jpeg(e);
    if (startsWith(h, "\x89PNG\r\n\x1A\n"))
        return png(e);
    if (startsWith(h, "GIF87a") || startsWith(h, "GIF89a"))
        return gif(e);
    if (startsWith(h, "RIFF") && startsWith(h, "WEBP", 8))
        return webp(e);
    if (startsWith(h, "BM"))
        return bmp(e);
    if (h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0)
        return ico(e);
    if (le32(h, 0) == 1 && startsWith(h, " EMF", 40))
        return emf(e);
    if (startsWith(h, "\xD7\xCD\xC6\x9A"))
        return wmf(e, 22);
    if ((le16(h, 0) == 1 || le16(h, 0) == 2) && le16(h, 2) == 9)
        return wmf(e, 0);
    if (typeSaysImage && !isSvg(h) && looksLikeText(h))
        return PictureVerdict::Text;
    return PictureVerdict::Unknown;
}
