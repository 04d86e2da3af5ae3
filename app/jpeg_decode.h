#pragma once
// JPEG decoding for the preview, straight from libjpeg-turbo.

#include <QImage>
#include <QSize>

struct JpegResult {
    QImage image;
    int error = 0;   // libjpeg's message number; 0 when decoded
};

// Decodes at the smallest DCT scale that still covers `box` once the picture
// is fitted into it with its proportions kept. A file cut short is damaged.
JpegResult decode_jpeg(const unsigned char* data, size_t size, QSize box);
