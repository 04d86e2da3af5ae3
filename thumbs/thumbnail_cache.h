#pragma once
// The desktop's shared thumbnail cache: $XDG_CACHE_HOME/thumbnails/normal
// (128 px) and large (256 px), one PNG per file named by the MD5 of the
// file's URI, carrying that URI and the file's modification time. A
// thumbnail a file manager made is used as it is; one made here is written
// so that a file manager can use it.

#include <QImage>
#include <QString>

#include <map>
#include <optional>

enum class ThumbSize { Normal, Large };

constexpr int thumbPixels(ThumbSize s) { return s == ThumbSize::Normal ? 128 : 256; }
// The smallest kind that fills a cell of `pixels` without enlarging.
constexpr ThumbSize thumbSizeFor(int pixels) { return pixels <= 128 ? ThumbSize::Normal : ThumbSize::Large; }

// "file:///home/a/b%20c.jpg": the absolute path, percent-encoded as the cache's readers expect.
QByteArray thumbnailUri(const QString& path);

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
QString thumbnailRoot();
// <root>/<normal|large>/<md5 of uri>.png
QString thumbnailPath(const QString& root, const QByteArray& uri, ThumbSize size);

// The thumbnail at `thumbPath` when it is of the file `uri` as it was at `mtime` (seconds).
std::optional<QImage> validThumbnail(const QString& thumbPath, const QByteArray& uri, qint64 mtime);

// The tEXt keys of a PNG before its pixels.
std::map<QByteArray, QByteArray> pngTextKeys(const QByteArray& png);

// Writes `image` with its keys, readable by the user alone, under a
// temporary name renamed into place, so that no reader sees half a file.
bool writeThumbnail(const QImage& image, const QString& thumbPath, const QByteArray& uri, qint64 mtime);
