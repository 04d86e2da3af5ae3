#pragma once
// Loading a picture file for the preview, its kind chosen by the extension.

#include <QImage>
#include <QSize>
#include <QString>

struct PreviewPicture {
    QImage image;     // null when the file could not be shown
    QByteArray svg;   // metafiles: the picture as SVG, for the clipboard
    QString error;    // the message for the error box; empty on success
};

// `box` empty: the picture at its own size, a metafile at its natural size
// (for the clipboard).
PreviewPicture load_preview(const QString& path, QSize box);
