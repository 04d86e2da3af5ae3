#pragma once
// What the first bytes of a body say it is: a binary picture by its magic, a
// text picture by its opening lines, a web page by its tags. Pure; read once,
// while the structure walk still waits for the format (job/picture_structure).

#include "job/picture_structure.h"

#include <QByteArray>

// A binary picture's magic in `head`, or None.
PictureFormat binaryPictureFormat(const QByteArray& head);
// Neither a picture nor a text (a PDF, control bytes): some other file.
bool isOtherFile(const QByteArray& head);
// A WMF with a placeable header before the metafile's own.
bool isPlaceableWmf(const QByteArray& head);
// A text without its byte order mark and leading white space.
QByteArray textBody(const QByteArray& head);
// A text picture by its opening (`lower`: the same text in lower case), or None.
PictureFormat textPictureFormat(const QByteArray& text, const QByteArray& lower);
// A text that reads as a web page (`lower`: in lower case).
bool readsAsHtml(const QByteArray& lower);
