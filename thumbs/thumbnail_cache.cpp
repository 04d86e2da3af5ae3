#include "thumbs/thumbnail_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

QByteArray thumbnailUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString thumbnailRoot()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative path is to be ignored, as every XDG variable's.
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/thumbnails");
}

QString thumbnailPath(const QString& root, const QByteArray& uri, ThumbSize size)
{
    const QByteArray md5 = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    return root + (size == ThumbSize::Normal ? QStringLiteral("/normal/") : QStringLiteral("/large/"))
        + QString::fromLatin1(md5) + QStringLiteral(".png");
}

namespace {

// A zlib stream as PNG keeps it, without the size qUncompress() expects in front.
QByteArray inflated(const QByteArray& zlib)
{
    QByteArray sized(4, '\0');
    const quint32 hint = 64 * 1024;   // a key's text; qUncompress() grows past it as need be
    sized[0] = char(hint >> 24);
    sized[1] = char(hint >> 16);
    sized[2] = char(hint >> 8);
    sized[3] = char(hint);
    return qUncompress(sized + zlib);
}

} // namespace

std::map<QByteArray, QByteArray> pngTextKeys(const QByteArray& png)
{
    std::map<QByteArray, QByteArray> keys;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return keys;
    qsizetype at = signature.size();
    // Chunk by chunk up to the pixels: the cache's keys come before them.
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        const QByteArray type = png.mid(at + 4, 4);
        if (length > quint32(png.size() - at - 12) || type == "IDAT" || type == "IEND")
            break;
        const QByteArray data = png.mid(at + 8, qsizetype(length));
        const qsizetype nul = data.indexOf('\0');
        // Long texts come compressed (zTXt), as Qt and others write them; iTXt is UTF-8.
        if (nul > 0 && type == "tEXt")
            keys[data.left(nul)] = data.mid(nul + 1);
        else if (nul > 0 && type == "zTXt" && data.size() > nul + 2)
            keys[data.left(nul)] = inflated(data.mid(nul + 2));
        else if (nul > 0 && type == "iTXt" && data.size() > nul + 3) {
            const bool compressed = data[nul + 1] != 0;
            const qsizetype language = data.indexOf('\0', nul + 3);
            const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
            if (translated > 0) {
                const QByteArray text = data.mid(translated + 1);
                keys[data.left(nul)] = compressed ? inflated(text) : text;
            }
        }
        at += 12 + qsizetype(length);
    }
    return keys;
}

std::optional<QImage> validThumbnail(const QString& thumbPath, const QByteArray& uri, qint64 mtime)
{
    QFile file(thumbPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray png = file.readAll();
    // The keys are read before the pixels: a stale thumbnail is not decoded.
    const auto keys = pngTextKeys(png);
    const auto u = keys.find("Thumb::URI");
    const auto m = keys.find("Thumb::MTime");
    if (u == keys.end() || u->second != uri || m == keys.end() || m->second != QByteArray::number(mtime))
        return std::nullopt;
    QImage image = QImage::fromData(png, "png");
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool writeThumbnail(const QImage& image, const QString& thumbPath, const QByteArray& uri, qint64 mtime)
{
    const QFileInfo where(thumbPath);
    // The cache's folders are the user's alone; those a file manager made are left as they are.
    const QString folder = where.absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QString root = QFileInfo(folder).absolutePath();
        const bool newRoot = !QFileInfo::exists(root);
        if (!QDir().mkpath(folder))
            return false;
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(folder, owner);
        if (newRoot)
            QFile::setPermissions(root, owner);
    }
    // A temporary file beside it (0600, as QTemporaryFile makes them),
    // renamed into place: readers see the old thumbnail or the new, never
    // half of one. Not synced to disk first: a thumbnail lost to a crash is
    // made again, and a sync per thumbnail would cost more than its making.
    QTemporaryFile file(folder + QStringLiteral("/.pixlovec-XXXXXX.png"));
    if (!file.open())
        return false;
    // On the image, not the writer: the writer's own texts cannot hold a key with a colon.
    QImage keyed = image;
    keyed.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
    keyed.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    keyed.setText(QStringLiteral("Software"), QStringLiteral("Pixlovec"));
    QImageWriter writer(&file, "png");
    if (!writer.write(keyed) || !file.flush())
        return false;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(thumbPath).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}
