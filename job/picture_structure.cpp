#include "job/picture_structure.h"

#include "job/picture_signature.h"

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

bool printable4(const unsigned char* p)
{
    return std::all_of(p, p + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// The bytes of the colour table a GIF screen or image descriptor's flags announce.
int gifColourTable(unsigned char flags)
{
    return (flags & 0x80) ? 3 << ((flags & 7) + 1) : 0;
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
    if (const PictureFormat f = binaryPictureFormat(h); f != PictureFormat::None)
        return start(f);
    if (isOtherFile(h.left(kTextBytes))) {
        m_state = State::Settled;   // some other file: saved as it came
        return;
    }
    if (!complete && h.size() < kTextBytes)
        return;   // text so far: its first lines tell which
    const QByteArray text = textBody(h);
    const QByteArray lower = text.toLower();
    if (const PictureFormat f = textPictureFormat(text, lower); f != PictureFormat::None)
        return start(f);
    m_text = true;
    m_html = readsAsHtml(lower);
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
    case PictureFormat::Wmf: need(Step::SizedHeader, isPlaceableWmf(m_head) ? 32 : 10); break;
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

// Each format's fields go to its own walker; the steps that end a sized
// picture end it where the walk stands.
void PictureStructure::onField()
{
    switch (m_step) {
    case Step::JpegMarker: case Step::JpegMarkerCode: case Step::JpegLength: case Step::JpegScanLength:
        jpegField();
        break;
    case Step::PngChunk: pngChunk(); break;
    case Step::GifScreen: case Step::GifBlock: case Step::GifLabel:
    case Step::GifImage: case Step::GifCodeSize: case Step::GifSubBlock:
        gifField();
        break;
    case Step::SizedHeader: sizedField(); break;
    case Step::IcoHead: case Step::IcoEntry: icoField(); break;
    case Step::TiffHead: case Step::TiffCount: tiffField(); break;
    case Step::BoxHead: case Step::BoxLarge: boxField(); break;
    case Step::PngEnd: case Step::SizedEnd: case Step::TiffEnd: done(m_pos); break;
    case Step::JpegScan:     // walked byte by byte in walk()
    case Step::JpegScanFF:
    case Step::TextPicture:  // nothing to walk
        break;
    }
}

void PictureStructure::jpegField()
{
    const unsigned char c = m_field[0];
    switch (m_step) {
    case Step::JpegMarker:
        // Anything but a marker between segments is stray; decoders pass over it.
        need(c == 0xFF ? Step::JpegMarkerCode : Step::JpegMarker, 1);
        break;
    case Step::JpegMarkerCode:
        if (c == 0xFF)
            need(Step::JpegMarkerCode, 1);   // fill before a marker
        else if (c == 0xD9)
            done(m_pos);
        else if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD8))
            need(Step::JpegMarker, 1);   // no segment follows
        else
            need(c == 0xDA ? Step::JpegScanLength : Step::JpegLength, 2);
        break;
    default: {   // JpegLength, JpegScanLength
        const int length = be16(m_field);
        if (length < 2)
            return broken();
        if (m_step == Step::JpegLength)
            skipThen(length - 2, Step::JpegMarker, 1);
        else
            skipThen(length - 2, Step::JpegScan, 0);
        break;
    }
    }
}

void PictureStructure::pngChunk()
{
    const unsigned char* f = m_field;
    const quint32 length = be32(f);
    if (length > 0x7FFFFFFFu || !std::all_of(f + 4, f + 8, [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
        return broken();
    const bool last = std::memcmp(f + 4, "IEND", 4) == 0;
    skipThen(qint64(length) + 4, last ? Step::PngEnd : Step::PngChunk, last ? 0 : 8);
}

void PictureStructure::gifField()
{
    const unsigned char* f = m_field;
    switch (m_step) {
    case Step::GifScreen:
        skipThen(gifColourTable(f[10]), Step::GifBlock, 1);
        break;
    case Step::GifBlock:
        gifBlock();
        break;
    case Step::GifLabel:
        m_gifImageOpen = false;
        need(Step::GifSubBlock, 1);
        break;
    case Step::GifImage:
        skipThen(gifColourTable(f[8]), Step::GifCodeSize, 1);
        break;
    case Step::GifCodeSize:
        m_gifImageOpen = true;
        need(Step::GifSubBlock, 1);
        break;
    default:   // GifSubBlock
        if (f[0] != 0) {
            skipThen(f[0], Step::GifSubBlock, 1);
        } else {
            if (std::exchange(m_gifImageOpen, false))
                ++m_entries;
            need(Step::GifBlock, 1);
        }
        break;
    }
}

// The byte that opens a GIF block: an extension, an image or the trailer.
void PictureStructure::gifBlock()
{
    const unsigned char c = m_field[0];
    if (c == 0x21)
        need(Step::GifLabel, 1);
    else if (c == 0x2C)
        need(Step::GifImage, 9);
    else if (c == 0x3B)
        done(m_pos);
    else if (m_entries > 0)
        done(m_pos - 1);   // no trailer, but a whole last image: the picture ends before this byte
    else
        broken();
}

void PictureStructure::icoField()
{
    const unsigned char* f = m_field;
    if (m_step == Step::IcoHead) {
        m_entries = le16(f + 4);
        if (m_entries == 0 || le16(f) != 0)
            return broken();
        m_declaredEnd = 6 + 16 * qint64(m_entries);
        return need(Step::IcoEntry, 16);
    }
    const qint64 size = le32(f + 8);
    const qint64 offset = le32(f + 12);
    if (size == 0)
        return broken();
    m_declaredEnd = std::max(m_declaredEnd, offset + size);
    if (--m_entries > 0)
        need(Step::IcoEntry, 16);
    else
        skipThen(m_declaredEnd - m_pos, Step::SizedEnd, 0);
}

void PictureStructure::tiffField()
{
    const unsigned char* f = m_field;
    if (m_step == Step::TiffHead) {
        const bool little = f[0] == 'I';
        m_declaredEnd = little ? 1 : 0;   // the byte order, for the fields after
        const qint64 offset = little ? le32(f + 4) : be32(f + 4);
        if (offset < 8)
            return broken();
        return skipThen(offset - 8, Step::TiffCount, 2);
    }
    const int count = m_declaredEnd ? le16(f) : be16(f);
    if (count == 0)
        return broken();
    skipThen(12 * qint64(count) + 4, Step::TiffEnd, 0);
}

void PictureStructure::boxField()
{
    const unsigned char* f = m_field;
    if (m_step == Step::BoxLarge) {
        const qint64 size = qint64(qFromBigEndian<quint64>(f) & 0x7FFFFFFFFFFFFFFFull);
        if (size < 16)
            return broken();
        return skipThen(size - 16, Step::BoxHead, 8);
    }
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
