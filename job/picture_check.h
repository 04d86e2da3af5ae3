#pragma once
// A cheap check of a received picture, by its content and never by its name:
// its first and last bytes tell a whole file from one cut short, and a
// picture from a text sent in its place. Pure: the caller reads the bytes.

#include <QByteArray>

// How many bytes of each end the check needs.
constexpr qint64 kPictureHeadBytes = 4096;
constexpr qint64 kPictureTailBytes = 64;

struct PictureEnds {
    QByteArray head;   // the first bytes, up to kPictureHeadBytes
    QByteArray tail;   // the last bytes, up to kPictureTailBytes
    qint64 size = 0;   // of the whole file
};

enum class PictureVerdict {
    Whole,     // a known picture type whose ends are in place
    Damaged,   // a known picture type, cut short or damaged
    Text,      // a text (JSON, XML, plain text) sent as a picture
    Empty,     // no byte at all
    Unknown,   // no known picture type: saved as it came
};

// `typeSaysImage`: the reply's Content-Type names a picture (other than SVG,
// which is text by nature). Only then is a text a failure: servers send
// pictures as application/octet-stream and in types we do not know.
PictureVerdict check_picture(const PictureEnds& ends, bool typeSaysImage);
