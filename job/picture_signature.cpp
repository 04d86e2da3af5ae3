/*
 * Recognises a body by its opening bytes, reading only what it is passed and keeping no state.
 * PictureStructure::detect asks in a fixed order: binaryPictureFormat first, isOtherFile for what
 * is left, then textBody, whose result and a lower-case copy go to textPictureFormat and
 * readsAsHtml. The binary test has to come first, because isOtherFile turns down a head with
 * control bytes, such as the 0x1A in PNG's magic.
 */
#include "job/picture_signature.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// A magic of its literal's length, NUL bytes included.
template <std::size_t N>
bool startsWith(const QByteArray& b, const char (&magic)[N], qsizetype at = 0)
{
    // N counts the literal's closing NUL, so "II*\0" has N = 5 and compares 4 bytes; the size test
    // comes first and keeps memcmp inside the buffer.
    const qsizetype n = qsizetype(N - 1);
    return b.size() >= at + n && std::memcmp(b.constData() + at, magic, size_t(n)) == 0;
}

quint32 le32(const QByteArray& b, qsizetype at = 0)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 le16(const QByteArray& b, qsizetype at = 0)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// No control characters but white space: a JSON, XML, HTML or plain text, in
// any ASCII-compatible encoding.
bool looksLikeText(const QByteArray& b)
{
    return !b.isEmpty() && std::all_of(b.begin(), b.end(), [](char ch) {
        // Unsigned, since a signed char would make bytes from 0x80 up, as in UTF-8, negative and
        // fail the 0x20 test.
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "P1".."P6" and a space: the netpbm pictures, in ASCII (1-3) or raw (4-6).
int netpbmKind(const QByteArray& b)
{
    if (b.size() < 3 || b[0] != 'P' || b[1] < '1' || b[1] > '6' || !isSpace(b[2]))
        return 0;
    return b[1] - '0';
}

bool isoBrand(const QByteArray& b)
{
    // Bytes 0 to 3 hold the box size, so the type is at 4 and the major brand at 8; an MP4 brand
    // such as isom matches none.
    if (!startsWith(b, "ftyp", 4))
        return false;
    static const char brands[][5] = {"avif", "avis", "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
    return std::any_of(std::begin(brands), std::end(brands), [&](const char(&brand)[5]) { return startsWith(b, brand, 8); });
}

bool isBmp(const QByteArray& b)
{
    // "BM" alone opens many a text; the size of the info header after it is one of a few.
    if (!startsWith(b, "BM") || b.size() < 18)
        return false;
    // The info header follows the 14-byte file header, hence the 18 bytes asked for; four
    // printable characters here would read as 0x20202020 or more, far above 124.
    const quint32 info = le32(b, 14);
    return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
}

bool isIco(const QByteArray& h)
{
    return h.size() >= 6 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0;
}

bool isEmf(const QByteArray& h)
{
    return h.size() >= 44 && le32(h) == 1 && startsWith(h, " EMF", 40);
}

// Placeable, or a bare metafile header: type 1 or 2, header size 9 words.
bool isWmf(const QByteArray& h)
{
    return isPlaceableWmf(h) || (h.size() >= 10 && (le16(h) == 1 || le16(h) == 2) && le16(h, 2) == 9);
}

bool isSvg(const QByteArray& text, const QByteArray& lower)
{
    return text.startsWith("<svg")
        || ((text.startsWith("<?xml") || text.startsWith("<!--") || lower.startsWith("<!doctype svg"))
            && text.contains("<svg"));
}

} // namespace

PictureFormat binaryPictureFormat(const QByteArray& h)
{
    if (startsWith(h, "\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (startsWith(h, "\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (startsWith(h, "GIF87a") || startsWith(h, "GIF89a"))
        return PictureFormat::Gif;
    if (startsWith(h, "RIFF") && startsWith(h, "WEBP", 8))
        return PictureFormat::WebP;
    if (isBmp(h))
        return PictureFormat::Bmp;
    if (startsWith(h, "II*\0") || startsWith(h, "MM\0*"))
        return PictureFormat::Tiff;
    if (isIco(h))
        return PictureFormat::Ico;
    if (isoBrand(h))
        return PictureFormat::IsoMedia;
    if (isEmf(h))
        return PictureFormat::Emf;
    if (isWmf(h))
        return PictureFormat::Wmf;
    // P1 to P3 are left to textPictureFormat; the raw kinds must be caught here, as their pixel
    // bytes could fail the text test.
    if (netpbmKind(h) >= 4)
        return PictureFormat::Pnm;   // a raw netpbm picture: its header says nothing of its end
    return PictureFormat::None;
}

bool isOtherFile(const QByteArray& head)
{
    return startsWith(head, "%PDF-") || !looksLikeText(head);
}

bool isPlaceableWmf(const QByteArray& head)
{
    return startsWith(head, "\xD7\xCD\xC6\x9A");
}

QByteArray textBody(const QByteArray& head)
{
    // A byte order mark, a newline and a space before "<svg" put the start at 3 + 2 = 5; nothing
    // but white space gives an empty text.
    qsizetype at = startsWith(head, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && isSpace(head[at]))
        ++at;
    return head.mid(at);
}

PictureFormat textPictureFormat(const QByteArray& text, const QByteArray& lower)
{
    if (isSvg(text, lower))
        return PictureFormat::Svg;
    if (text.startsWith("/* XPM */") || text.startsWith("! XPM2"))
        return PictureFormat::Xpm;
    // A C source may open with #define too, so "_width" must also be present.
    if (text.startsWith("#define ") && text.contains("_width"))
        return PictureFormat::Xbm;
    if (netpbmKind(text) > 0)
        return PictureFormat::Pnm;
    return PictureFormat::None;
}

bool readsAsHtml(const QByteArray& lower)
{
    return lower.contains("<html") || lower.contains("<!doctype html") || lower.contains("<body")
        || lower.contains("<head");
}
