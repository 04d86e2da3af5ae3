/*
 * Turns a picture file into a QImage along one of three paths, picked by the extension without
 * regard to case: the JPEG decoder, a metafile converted to SVG and then drawn, or QImageReader.
 * The file is mapped first, and each path reads from that mapping, which lasts until load_preview
 * returns. A failure comes back as text in the error field, with the image left null.
 */
#include "app/preview_load.h"

#include "check/jpeg_decode.h"
#include "app/metafile_svg.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes, mapped rather than copied: a large photo is read once, by the decoder.
class MappedFile {
public:
    explicit MappedFile(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_errno = errno;
            return;
        }
        // Zeroed, so that after a failed fstat the directory test below is false and errno is the
        // code reported.
        struct stat st {};
        // Opening a directory for reading succeeds, so it has to be turned away here.
        if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            m_errno = S_ISDIR(st.st_mode) ? EISDIR : errno;
            return;
        }
        m_size = size_t(st.st_size);
        // mmap refuses a length of zero. An empty file therefore keeps a null pointer and size 0,
        // with no error set, and it is left to the decoders to reject it.
        if (m_size > 0) {
            void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
            if (p == MAP_FAILED) {
                m_errno = errno;
                m_size = 0;
                return;
            }
            m_data = static_cast<const unsigned char*>(p);
        }
    }
    // Runs after a failed open or mapping too, as the constructor returns normally then; hence the
    // two checks.
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would unmap and close the same file a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    int error() const { return m_errno; }
    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    int m_fd = -1;
    int m_errno = 0;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// For the box: drawn at its own size, at most 1024 pixels a side, never
// below the box. Without a box: its natural size, within what a picture can
// sensibly hold.
QImage render_svg(const QByteArray& svg, QSize box)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        size = box.isEmpty() ? QSize(1024, 768) : box;
    // With a box, a drawing of 4000x2000 comes down to 1024x512; without one it stays as it is,
    // being under 16384.
    const int largest = box.isEmpty() ? 16384 : 1024;
    if (size.width() > largest || size.height() > largest)
        size = size.scaled(largest, largest, Qt::KeepAspectRatio);
    // Enlarged only when both sides fall short: for a box of 160x120, 100x50 grows to 160x80, but
    // 200x50 is left alone. Coming after the limit above, this lets a box larger than 1024 have
    // its way.
    if (!box.isEmpty() && size.width() < box.width() && size.height() < box.height())
        size = size.scaled(box, Qt::KeepAspectRatio);
    // Scaling a very thin drawing can round a side to 0 (5000x2 becomes 1024x0), and an image of
    // that size would be null.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

PreviewPicture load_preview(const QString& path, QSize box)
{
    PreviewPicture out;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Kept in its own case for the message; the comparisons use the lowercase copy.
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1);
    const QString kind = ext.toLower();
    static const QStringList readerKinds = {QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("png"),
                                            QStringLiteral("gif"), QStringLiteral("webp")};
    const bool jpeg = kind == QLatin1String("jpg") || kind == QLatin1String("jpeg");
    const bool emf = kind == QLatin1String("emf");
    const bool wmf = kind == QLatin1String("wmf");
    if (!jpeg && !emf && !wmf && !readerKinds.contains(kind)) {
        out.error = QStringLiteral("Unknown picture file extension (.%1)").arg(ext);
        return out;
    }

    MappedFile file(path);
    if (file.error()) {
        out.error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(file.error())));
        return out;
    }

    if (jpeg) {
        JpegResult r = decode_jpeg(file.data(), file.size(), box);
        if (r.error) {
            out.error = QStringLiteral("JPEG error #%1").arg(r.error);
            return out;
        }
        out.image = std::move(r.image);
        return out;
    }

    if (emf || wmf) {
        const MetafileSvg m = emf ? emf_to_svg(file.data(), file.size()) : wmf_to_svg(file.data(), file.size());
        if (!m.error.isEmpty()) {
            out.error = QStringLiteral("Invalid metafile \"%1\". %2").arg(path, m.error);
            return out;
        }
        out.image = render_svg(m.svg, box);
        if (out.image.isNull()) {
            out.error = QStringLiteral("Invalid metafile \"%1\". Its drawing cannot be shown").arg(path);
            return out;
        }
        out.svg = m.svg;
        return out;
    }

    // The array borrows the mapping instead of copying it, so the file must outlive the array, the
    // buffer and the reader. Declared before them, it is destroyed after them.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind.toLatin1());
    // An icon file holds several sizes; the reader picks the best for the box.
    if (kind == QLatin1String("ico") && reader.imageCount() > 1) {
        QImage best;
        // A failed jump ends the search with what was found so far.
        for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
            QImage img = reader.read();
            // The largest area wins: 48x48 (2304) replaces 16x16 (256), and of equal ones the
            // earlier stays. If none can be read, the result stays null and is reported below.
            if (!img.isNull() && img.width() * img.height() > best.width() * best.height())
                best = img;
        }
        out.image = best;
    } else {
        out.image = reader.read();
    }
    if (out.image.isNull())
        out.error = QStringLiteral("Invalid picture file \"%1\". %2").arg(path, reader.errorString());
    return out;
}
