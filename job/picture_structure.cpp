#include "job/picture_structure.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Bytes held back until the format is known: every binary magic lies within
// the first 64; a text is judged by its first 4 KiB (an SVG may open with a
// long comment).
constexpr qsizetype kMagicBytes = 64;
constexpr qsizetype kTextBytes = 4096;
// The last bytes of a text picture, which tell whether it was closed.
constexpr qsizetype kTailBytes = 32;

// A magic of its literal's length, NUL bytes included.
template <std::size_t N>
bool startsWith(const QByteArray& b, const char (&magic)[N], qsizetype at = 0)
{
    const qsizetype n = qsizetype(N - 1);
    return b.size() >= at + n && std::memcmp(b.constData() + at, magic, size_t(n)) == 0;
}

quint32 le32(const unsigned char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const unsigned char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 be32(const unsigned char* p)
{
    return qFromBigEndian<quint32>(p);
}

quint16 be16(const unsigned char* p)
{
    return qFromBigEndian<quint16>(p);
}

const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// No control characters but white space: a JSON, XML, HTML or plain text, in
// any ASCII-compatible encoding.
bool looksLikeText(const QByteArray& b)
{
    return !b.isEmpty() && std::all_of(b.begin(), b.end(), [](char ch) {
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
    const quint32 info = le32(bytes(b) + 14);
    return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
}

bool printable4(const unsigned char* p)
{
    return std::all_of(p, p + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

void PictureStructure::reset()
{
    *this = PictureStructure();
}

void PictureStructure::need(Step s, int n)
{
    m_step = s;
    m_need = n;
    m_have = 0;
}

void PictureStructure::skipThen(qint64 n, Step s, int collect)
{
    need(s, collect);
    m_skip = n;
    if (n == 0 && collect == 0)
        onField();
}

void PictureStructure::done(qint64 end)
{
    m_state = State::Done;
    m_end = end;
}

void PictureStructure::detect(bool complete)
{
    const QByteArray& h = m_head;
    if (!complete && h.size() < kMagicBytes)
        return;
    PictureFormat f = PictureFormat::None;
    if (startsWith(h, "\xFF\xD8\xFF"))
        f = PictureFormat::Jpeg;
    else if (startsWith(h, "\x89PNG\r\n\x1A\n"))
        f = PictureFormat::Png;
    else if (startsWith(h, "GIF87a") || startsWith(h, "GIF89a"))
        f = PictureFormat::Gif;
    else if (startsWith(h, "RIFF") && startsWith(h, "WEBP", 8))
        f = PictureFormat::WebP;
    else if (isBmp(h))
        f = PictureFormat::Bmp;
    else if (startsWith(h, "II*\0") || startsWith(h, "MM\0*"))
        f = PictureFormat::Tiff;
    else if (h.size() >= 6 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0)
        f = PictureFormat::Ico;
    else if (isoBrand(h))
        f = PictureFormat::IsoMedia;
    else if (h.size() >= 44 && le32(bytes(h)) == 1 && startsWith(h, " EMF", 40))
        f = PictureFormat::Emf;
    else if (startsWith(h, "\xD7\xCD\xC6\x9A")
             || (h.size() >= 10 && (le16(bytes(h)) == 1 || le16(bytes(h)) == 2) && le16(bytes(h) + 2) == 9))
        f = PictureFormat::Wmf;
    else if (netpbmKind(h) >= 4)
        f = PictureFormat::Pnm;   // a raw netpbm picture: its header says nothing of its end
    if (f != PictureFormat::None) {
        start(f);
        return;
    }

    if (startsWith(h, "%PDF-") || !looksLikeText(h.left(kTextBytes))) {
        m_state = State::Settled;   // some other file: saved as it came
        return;
    }
    if (!complete && h.size() < kTextBytes)
        return;   // text so far: its first lines tell which
    qsizetype at = startsWith(h, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < h.size() && isSpace(h[at]))
        ++at;
    const QByteArray text = h.mid(at);
    const QByteArray lower = text.toLower();
    if (text.startsWith("<svg")
        || ((text.startsWith("<?xml") || text.startsWith("<!--") || lower.startsWith("<!doctype svg"))
            && text.contains("<svg")))
        f = PictureFormat::Svg;
    else if (text.startsWith("/* XPM */") || text.startsWith("! XPM2"))
        f = PictureFormat::Xpm;
    else if (text.startsWith("#define ") && text.contains("_width"))
        f = PictureFormat::Xbm;
    else if (netpbmKind(text) > 0)
        f = PictureFormat::Pnm;
    if (f != PictureFormat::None) {
        start(f);
        return;
    }
    m_text = true;
    m_html = lower.contains("<html") || lower.contains("<!doctype html") || lower.contains("<body")
        || lower.contains("<head");
    m_state = State::Settled;
}

void PictureStructure::start(PictureFormat f)
{
    m_format = f;
    m_state = State::Walk;
    switch (f) {
    case PictureFormat::Jpeg: need(Step::JpegMarker, 1); break;
    case PictureFormat::Png: skipThen(8, Step::PngChunk, 8); break;
    case PictureFormat::Gif: need(Step::GifScreen, 13); break;
    case PictureFormat::WebP: need(Step::SizedHeader, 12); break;
    case PictureFormat::Bmp: need(Step::SizedHeader, 14); break;
    case PictureFormat::Emf: need(Step::SizedHeader, 52); break;
    case PictureFormat::Wmf: need(Step::SizedHeader, startsWith(m_head, "\xD7\xCD\xC6\x9A") ? 32 : 10); break;
    case PictureFormat::Ico: need(Step::IcoHead, 6); break;
    case PictureFormat::Tiff: need(Step::TiffHead, 8); break;
    case PictureFormat::IsoMedia: need(Step::BoxHead, 8); break;
    case PictureFormat::Svg:
    case PictureFormat::Xpm:
    case PictureFormat::Xbm:
    case PictureFormat::Pnm:
    case PictureFormat::None: need(Step::TextPicture, 0); break;
    }
}

void PictureStructure::feed(const char* data, std::size_t len)
{
    m_size += qint64(len);
    auto* p = reinterpret_cast<const unsigned char*>(data);
    if (m_state == State::Detect) {
        const std::size_t take = std::min<std::size_t>(len, std::size_t(kTextBytes - m_head.size()));
        m_head.append(data, qsizetype(take));
        detect(m_head.size() >= kTextBytes);
        if (m_state == State::Detect)
            return;
        const QByteArray head = std::exchange(m_head, {});
        if (m_state == State::Walk)
            walk(bytes(head), std::size_t(head.size()));
        p += take;
        len -= take;
    }
    if (m_state == State::Walk)
        walk(p, len);
}

void PictureStructure::walk(const unsigned char* p, std::size_t n)
{
    const unsigned char* const end = p + n;
    if (m_step == Step::TextPicture) {
        // Nothing to walk: only its last bytes matter.
        const qsizetype keep = qsizetype(std::min<std::size_t>(n, std::size_t(kTailBytes)));
        m_tail.append(reinterpret_cast<const char*>(end - keep), keep);
        if (m_tail.size() > kTailBytes)
            m_tail.remove(0, m_tail.size() - kTailBytes);
        m_pos += qint64(n);
        return;
    }
    while (p < end && m_state == State::Walk) {
        if (m_skip > 0) {
            const qint64 k = std::min<qint64>(m_skip, end - p);
            p += k;
            m_pos += k;
            m_skip -= k;
            if (m_skip == 0 && m_need == 0 && m_step != Step::JpegScan)
                onField();
            continue;
        }
        if (m_step == Step::JpegScan) {
            // The entropy-coded data: only a 0xFF may begin something else.
            const void* ff = std::memchr(p, 0xFF, std::size_t(end - p));
            if (!ff) {
                m_pos += end - p;
                p = end;
                continue;
            }
            const auto* at = static_cast<const unsigned char*>(ff) + 1;
            m_pos += at - p;
            p = at;
            m_step = Step::JpegScanFF;
            continue;
        }
        if (m_step == Step::JpegScanFF) {
            const unsigned char c = *p++;
            ++m_pos;
            if (c == 0x00 || (c >= 0xD0 && c <= 0xD7))
                m_step = Step::JpegScan;   // a stuffed byte, a restart marker: still the scan
            else if (c != 0xFF) {
                m_field[0] = c;
                m_step = Step::JpegMarkerCode;
                onField();
            }
            continue;
        }
        const int k = int(std::min<qint64>(m_need - m_have, end - p));
        std::memcpy(m_field + m_have, p, size_t(k));
        m_have += k;
        p += k;
        m_pos += k;
        if (m_have == m_need)
            onField();
    }
}

void PictureStructure::onField()
{
    const unsigned char* f = m_field;
    switch (m_step) {
    case Step::JpegMarker:
        // Anything but a marker between segments is stray; decoders pass over it.
        need(f[0] == 0xFF ? Step::JpegMarkerCode : Step::JpegMarker, 1);
        break;
    case Step::JpegMarkerCode: {
        const unsigned char c = f[0];
        if (c == 0xFF)
            need(Step::JpegMarkerCode, 1);   // fill before a marker
        else if (c == 0xD9)
            done(m_pos);
        else if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD8))
            need(Step::JpegMarker, 1);   // no segment follows
        else
            need(c == 0xDA ? Step::JpegScanLength : Step::JpegLength, 2);
        break;
    }
    case Step::JpegLength:
    case Step::JpegScanLength: {
        const int length = be16(f);
        if (length < 2)
            return broken();
        if (m_step == Step::JpegLength)
            skipThen(length - 2, Step::JpegMarker, 1);
        else
            skipThen(length - 2, Step::JpegScan, 0);
        break;
    }
    case Step::JpegScan:
    case Step::JpegScanFF:
        break;
    case Step::PngChunk: {
        const quint32 length = be32(f);
        if (length > 0x7FFFFFFFu || !std::all_of(f + 4, f + 8, [](unsigned char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            }))
            return broken();
        const bool last = std::memcmp(f + 4, "IEND", 4) == 0;
        skipThen(qint64(length) + 4, last ? Step::PngEnd : Step::PngChunk, last ? 0 : 8);
        break;
    }
    case Step::PngEnd:
    case Step::SizedEnd:
    case Step::TiffEnd:
        done(m_pos);
        break;
    case Step::GifScreen: {
        const unsigned char flags = f[10];
        skipThen((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0, Step::GifBlock, 1);
        break;
    }
    case Step::GifBlock:
        if (f[0] == 0x21)
            need(Step::GifLabel, 1);
        else if (f[0] == 0x2C)
            need(Step::GifImage, 9);
        else if (f[0] == 0x3B)
            done(m_pos);
        else if (m_entries > 0)
            done(m_pos - 1);   // no trailer, but a whole last image: the picture ends before this byte
        else
            broken();
        break;
    case Step::GifLabel:
        m_gifImageOpen = false;
        need(Step::GifSubBlock, 1);
        break;
    case Step::GifImage: {
        const unsigned char flags = f[8];
        skipThen((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0, Step::GifCodeSize, 1);
        break;
    }
    case Step::GifCodeSize:
        m_gifImageOpen = true;
        need(Step::GifSubBlock, 1);
        break;
    case Step::GifSubBlock:
        if (f[0] != 0) {
            skipThen(f[0], Step::GifSubBlock, 1);
        } else {
            if (std::exchange(m_gifImageOpen, false))
                ++m_entries;
            need(Step::GifBlock, 1);
        }
        break;
    case Step::SizedHeader:
        sizedField();
        break;
    case Step::IcoHead:
        m_entries = le16(f + 4);
        if (m_entries == 0 || le16(f) != 0)
            return broken();
        m_declaredEnd = 6 + 16 * qint64(m_entries);
        need(Step::IcoEntry, 16);
        break;
    case Step::IcoEntry: {
        const qint64 size = le32(f + 8);
        const qint64 offset = le32(f + 12);
        if (size == 0)
            return broken();
        m_declaredEnd = std::max(m_declaredEnd, offset + size);
        if (--m_entries > 0)
            need(Step::IcoEntry, 16);
        else
            skipThen(m_declaredEnd - m_pos, Step::SizedEnd, 0);
        break;
    }
    case Step::TiffHead: {
        const bool little = f[0] == 'I';
        m_declaredEnd = little ? 1 : 0;   // the byte order, for the fields after
        const qint64 offset = little ? le32(f + 4) : be32(f + 4);
        if (offset < 8)
            return broken();
        skipThen(offset - 8, Step::TiffCount, 2);
        break;
    }
    case Step::TiffCount: {
        const int count = m_declaredEnd ? le16(f) : be16(f);
        if (count == 0)
            return broken();
        skipThen(12 * qint64(count) + 4, Step::TiffEnd, 0);
        break;
    }
    case Step::BoxHead: {
        const qint64 size = be32(f);
        if (!printable4(f + 4)) {
            // Not a box: after a whole picture, bytes that are not its own.
            if (m_sawMedia)
                return done(m_pos - 8);
            return broken();
        }
        if (std::memcmp(f + 4, "meta", 4) == 0)
            m_sawMedia = true;
        if (size == 1)
            need(Step::BoxLarge, 8);
        else if (size == 0)
            done(std::numeric_limits<qint64>::max());   // the last box runs to the end of the file
        else if (size < 8)
            broken();
        else
            skipThen(size - 8, Step::BoxHead, 8);
        break;
    }
    case Step::BoxLarge: {
        const qint64 size = qint64(qFromBigEndian<quint64>(f) & 0x7FFFFFFFFFFFFFFFull);
        if (size < 16)
            return broken();
        skipThen(size - 16, Step::BoxHead, 8);
        break;
    }
    case Step::TextPicture:
        break;
    }
}

void PictureStructure::sizedField()
{
    const unsigned char* f = m_field;
    qint64 end = 0;
    switch (m_format) {
    case PictureFormat::WebP:
        end = 8 + qint64(le32(f + 4));
        if (end < 12)
            return broken();
        break;
    case PictureFormat::Bmp:
        end = le32(f + 2);
        if (end < 26)
            return broken();
        break;
    case PictureFormat::Emf:
        end = le32(f + 48);   // nBytes of the header record
        if (end < 88)
            return broken();
        break;
    case PictureFormat::Wmf: {
        // mtSize counts 16-bit words of the metafile, after a placeable header.
        const qint64 header = m_need == 32 ? 22 : 0;
        const qint64 words = le32(f + header + 6);
        if (words < 9)
            return broken();
        end = header + 2 * words;
        break;
    }
    default:
        return broken();
    }
    if (end < m_pos)
        return broken();
    skipThen(end - m_pos, Step::SizedEnd, 0);
}

PictureStructureResult PictureStructure::finish() const
{
    PictureStructureResult r;
    r.size = m_size;
    if (m_size == 0)
        return r;
    PictureStructure s = *this;
    if (s.m_state == State::Detect) {
        s.detect(true);
        const QByteArray head = std::exchange(s.m_head, {});
        if (s.m_state == State::Walk)
            s.walk(bytes(head), std::size_t(head.size()));
    }
    r.format = s.m_format;
    using K = PictureStructureResult::Kind;
    if (s.m_format == PictureFormat::None) {
        r.kind = s.m_text ? K::Text : K::NotPicture;
        r.html = s.m_html;
        return r;
    }
    if (s.m_state == State::Broken) {
        r.kind = K::Broken;
        return r;
    }
    if (s.m_state == State::Done) {
        r.kind = K::Whole;
        r.end = std::min(s.m_end, m_size);
        // TIFF's header says nothing of where its strips end.
        if (s.m_format == PictureFormat::Tiff)
            r.end = m_size;
        return r;
    }
    // The framing stopped here: whole only where the format may end so.
    const bool atBoundary = s.m_skip == 0 && s.m_have == 0;
    bool whole = false;
    const QByteArray tail = s.m_tail.trimmed();
    switch (s.m_format) {
    case PictureFormat::Gif:
        // A trailer missing after a whole last image: decoders show it.
        whole = atBoundary && s.m_step == Step::GifBlock && s.m_entries > 0;
        break;
    case PictureFormat::IsoMedia:
        // After its boxes, bytes too few for another box's head are not its own.
        whole = s.m_skip == 0 && s.m_step == Step::BoxHead && s.m_sawMedia;
        break;
    case PictureFormat::Svg: whole = tail.endsWith('>'); break;
    case PictureFormat::Xpm:
    case PictureFormat::Xbm: whole = tail.endsWith(';') || tail.endsWith('}'); break;
    case PictureFormat::Pnm: whole = true; break;
    default: break;
    }
    r.kind = whole ? K::Whole : K::Incomplete;
    if (whole)
        r.end = s.m_step == Step::TextPicture ? m_size : s.m_pos - s.m_have;
    return r;
}
