#pragma once
// What the structure of a received picture (job/picture_structure.h) means
// for keeping it, by its content and never by its name or its type: a whole
// picture is kept with any bytes after it, a picture cut short or broken is
// not, nor a text sent in its place; a file that is neither is saved as it
// came. Pure.

#include "job/picture_structure.h"

#include <QByteArrayView>

enum class PictureVerdict {
    Whole,     // a known picture whose framing reached its end
    Damaged,   // a known picture, cut short or broken
    Text,      // a text (JSON, HTML, XML, plain text) sent as a picture
    Empty,     // no byte at all
    Unknown,   // no known picture type and no text: saved as it came
};

PictureVerdict picture_verdict(const PictureStructureResult& structure);

// The structure of a body held whole.
PictureStructureResult check_structure(QByteArrayView body);
