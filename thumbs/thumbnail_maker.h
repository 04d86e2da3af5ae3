#pragma once
// One file's thumbnail: from the shared cache when one there is still of the
// file as it is, else made and written there. JPEGs are decoded by
// libjpeg-turbo at the DCT scale just above the size asked for; other
// types through Qt's readers, scaled as they are read.

#include "thumbs/thumbnail_cache.h"

#include <QImage>
#include <QString>

// The picture reduced to fit `pixels` × `pixels`, never enlarged; null when
// the file cannot be read as a picture.
QImage makeThumbnail(const QString& path, int pixels);

struct Thumbnail {
    QImage image;          // null when the file is no picture
    bool fromCache = false;
};

// The file's thumbnail of `size` in the cache at `root` (thumbnailRoot()).
Thumbnail thumbnailFor(const QString& path, ThumbSize size, const QString& root);
