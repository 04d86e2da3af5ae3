#pragma once
// JPEG decoding straight from libjpeg-turbo: reduced for the preview, and
// whole for the check of a folder. libjpeg's errors come back as values.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

struct JpegResult {
    QImage image;
    int error = 0;   // libjpeg's message number; 0 when decoded
};

// Decodes at the smallest DCT scale that still covers `box` once the picture
// is fitted into it with its proportions kept. A file cut short is damaged.
JpegResult decode_jpeg(const unsigned char* data, size_t size, QSize box);

// Decodes every scanline of a picture at its full size, to tell a whole
// one from a damaged one; the pixels are not kept. One per thread: the
// buffer of its rows is kept from one picture to the next.
class JpegCheck {
public:
    // libjpeg's message when the picture cannot be decoded, or when it
    // warned of corrupt data on the way (the picture would show partly grey
    // or smeared); none when it decoded whole.
    std::optional<QString> decode(const unsigned char* data, size_t size);

private:
    std::vector<unsigned char> m_rows;
};
