#pragma once
// Reads one file of a folder through and finds what is wrong with it: the
// check of its structure that every received picture gets, a full decode
// (libjpeg-turbo for JPEG, Qt's image readers for the rest) and the
// fingerprint of its body. One per worker thread: its buffers are reused
// from one file to the next.

#include "check/file_verdict.h"
#include "check/jpeg_decode.h"
#include "net/body_hash.h"

#include <QByteArray>
#include <QString>

class FileExaminer {
public:
    FileFindings examine(const QString& path);

private:
    QByteArray m_bytes;
    JpegCheck m_jpeg;
    BodyHash m_hash;
};
