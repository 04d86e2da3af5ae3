#include "thumbs/thumbnail_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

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

std::optional<QImage> validThumbnail(const QString& thumbPath, const QByteArray& uri, qint64 mtime)
{
    QImageReader reader(thumbPath, "png");
    // The text keys are read with the header; a stale thumbnail is not decoded.
    if (!reader.canRead())
        return std::nullopt;
    if (reader.text(QStringLiteral("Thumb::URI")).toUtf8() != uri
        || reader.text(QStringLiteral("Thumb::MTime")) != QString::number(mtime))
        return std::nullopt;
    QImage image = reader.read();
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
    QSaveFile file(thumbPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QImageWriter writer(&file, "png");
    writer.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
    writer.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    writer.setText(QStringLiteral("Software"), QStringLiteral("Pixlovec"));
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
