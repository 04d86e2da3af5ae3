#include "thumbs/thumbnail_maker.h"

#include "check/jpeg_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <sys/stat.h>

namespace {

bool isJpeg(const uchar* data, qint64 size)
{
    return size > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

QImage fitted(const QImage& image, int pixels)
{
    if (image.isNull() || (image.width() <= pixels && image.height() <= pixels))
        return image;
    return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage throughQt(const QString& path, int pixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Formats that can decode reduced (JPEG's own plugin, SVG) do it here.
    if (full.isValid() && (full.width() > pixels || full.height() > pixels))
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return fitted(reader.read(), pixels);
}

qint64 mtimeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtime);
}

} // namespace

QImage makeThumbnail(const QString& path, int pixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    // Mapped, not read: only the parts the decoder touches come in.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (data && isJpeg(data, size)) {
        const JpegResult r = decode_jpeg(data, size_t(size), QSize(pixels, pixels));
        if (!r.image.isNull())
            return fitted(r.image, pixels);
    }
    file.close();
    return throughQt(path, pixels);
}

Thumbnail thumbnailFor(const QString& path, ThumbSize size, const QString& root)
{
    const QByteArray uri = thumbnailUri(path);
    const QString thumb = thumbnailPath(root, uri, size);
    const qint64 mtime = mtimeOf(path);
    if (mtime < 0)
        return {};
    if (auto cached = validThumbnail(thumb, uri, mtime))
        return {*cached, true};
    Thumbnail t{makeThumbnail(path, thumbPixels(size)), false};
    // A file that is no picture gets no thumbnail; the cache's "fail" folder
    // is left to programs that record their own failures.
    if (!t.image.isNull())
        writeThumbnail(t.image, thumb, uri, mtime);
    return t;
}
