/*
 * Builds test data in memory: pictures drawn and encoded by Qt, two metafiles put together field
 * by field, and a gzip stream, with small helpers for files. The metafiles go through Le, a
 * little-endian byte builder, and each is made body first, because its header holds sizes and
 * counts known only afterwards. A failed write throws, so that a test stops there instead of
 * running on a bad file; read_file() gives empty bytes instead.
 */
#include "fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <stdexcept>

QByteArray make_picture(const char* format, QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::white);   // orientation mark
    // Ended before the image is saved, so that no drawing is still pending on it.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Quality 90 of 100. The save also fails when Qt has no writer for the format.
    if (!img.save(&buf, format, 90))
        throw std::runtime_error(std::string("cannot write ") + format);
    return bytes;
}

QByteArray make_jpeg(QSize size, QColor color)
{
    return make_picture("JPEG", size, color);
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write throws just as a failed open does; an existing file is replaced.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened looks the same to the caller as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

// Appends integers low byte first whatever the host's byte order; each call returns the object, so
// fields can be chained in file order.
struct Le {
    QByteArray b;
    Le& u16(int v)
    {
        b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        return *this;
    }
    // The wide parameter keeps values above the int range, such as 0x9AC6CDD7, from turning
    // negative. Low half first: 0x464D4520 becomes 20 45 4D 46.
    Le& u32(qint64 v)
    {
        return u16(int(v & 0xffff)).u16(int((v >> 16) & 0xffff));
    }
};

} // namespace

QByteArray make_emf()
{
    Le body;
    int records = 0;
    auto record = [&](int type, std::initializer_list<qint64> fields) {
        // The size is in bytes and includes the type and the size itself: RECTANGLE with four
        // fields takes 8 + 16 = 24.
        body.u32(type).u32(8 + 4 * qint64(fields.size()));
        for (qint64 f : fields)
            body.u32(f);
        ++records;
    };
    record(39, {1, 0, 0x000000FF, 0});   // CREATEBRUSHINDIRECT: handle 1, solid red
    record(37, {1});                     // SELECTOBJECT
    record(43, {10, 10, 190, 90});       // RECTANGLE
    record(14, {0, 16, 20});             // EOF
    ++records;                           // the header counts too
    Le head;
    // 88 is the header's own length, 8 + 16 + 16 + 8 + 8 + 16 + 16 bytes over these seven
    // statements; a field added here changes it, and the total below too.
    head.u32(1).u32(88);
    head.u32(0).u32(0).u32(199).u32(99);        // bounds, device units
    head.u32(0).u32(0).u32(5291).u32(2645);     // frame, 0.01 mm
    head.u32(0x464D4520).u32(0x10000);
    head.u32(88 + body.b.size()).u32(records);
    head.u16(2).u16(0).u32(0).u32(0).u32(0);
    head.u32(1920).u32(1080).u32(508).u32(286);
    return head.b + body.b;
}

QByteArray make_wmf()
{
    Le records;
    auto record = [&](int function, std::initializer_list<int> params) {
        // Here the size counts 16-bit words, three of them for the size and the function: four
        // parameters make 7. Parameters are stored last first, so RECTANGLE reads bottom, right,
        // top, left.
        records.u32(3 + qint64(params.size())).u16(function);
        for (int p : params)
            records.u16(p);
    };
    record(0x020B, {0, 0});                        // SETWINDOWORG
    record(0x020C, {100, 200});                    // SETWINDOWEXT
    record(0x02FC, {0, 0x00FF, 0x0000, 0});        // CREATEBRUSHINDIRECT: solid red
    record(0x012D, {0});                           // SELECTOBJECT
    record(0x041B, {90, 190, 10, 10});             // RECTANGLE
    record(0x0000, {});                            // EOF
    Le header;
    // 9 words of header and 31 of records make 40. The 7 written below is the longest record's
    // size and must grow with it.
    const qint64 words = 9 + records.b.size() / 2;
    header.u16(1).u16(9).u16(0x0300).u32(words).u16(1).u32(7).u16(0);
    Le placeable;
    placeable.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(200).u16(100).u16(96).u32(0);
    int checksum = 0;
    // XOR of the ten words before it, here 0x57DD. The casts keep bytes above 0x7f from being
    // sign-extended.
    for (int i = 0; i < 20; i += 2)
        checksum ^= quint8(placeable.b[i]) | quint8(placeable.b[i + 1]) << 8;
    placeable.u16(checksum);
    return placeable.b + header.b + records.b;
}

QByteArray make_gzip(const QByteArray& data)
{
    // qCompress gives a length, a zlib header, the deflate stream and an
    // Adler-32; gzip wants its own header and a CRC-32 with the length.
    const QByteArray zlib = qCompress(data, 9);
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    quint32 crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        // The mask is all ones when the lowest bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The length is given because the zero bytes would otherwise end the string.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += deflate;
    const quint32 size = quint32(data.size());
    for (quint32 v : {crc, size})
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xff);
    return out;
}

QStringList temp_files(const QString& dir)
{
    // Hidden is needed because the names begin with a dot.
    QStringList found = QDir(dir).entryList({".*.part"}, QDir::Files | QDir::Hidden);
    // An unnamed file shows in /proc as "<folder>/#<inode> (deleted)".
    const QString prefix = QDir(dir).canonicalPath() + QStringLiteral("/#");
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System is needed because Qt lists links whose target no longer exists only with that flag.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(prefix) && target.endsWith(QStringLiteral(" (deleted)")))
            found << target.mid(QDir(dir).canonicalPath().size() + 1);
    }
    return found;
}
