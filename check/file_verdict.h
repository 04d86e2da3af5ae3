#pragma once
// What the check of a folder says of one file, from what was found in it.
// Pure: check/file_examiner reads the file, check/same_pictures compares it
// with the others.

#include "job/picture_check.h"

#include <QString>

#include <optional>

enum class CheckStatus { Pending, Ok, Damaged, Placeholder };

// The listing's words: "V pořádku", "Poškozený", "Zástupný".
QString checkStatusText(CheckStatus s);

// What reading one file found.
struct FileFindings {
    QString readError;                    // the file could not be read
    PictureVerdict ends = PictureVerdict::Unknown;   // the check of its structure
    std::optional<QString> decodeError;   // the decoder's message; none when it decoded whole
    quint64 hash = 0;                     // of the whole file, when it passed
    qint64 size = 0;
};

struct FileVerdict {
    CheckStatus status = CheckStatus::Ok;
    QString reason;   // empty for a file in order
};

// The verdict before the same-picture rule: the first thing wrong wins.
FileVerdict judgeFile(const FileFindings& f);

// The reason of a placeholder: "Stejný obrázek jako č. 8 (zástupný obrázek?)".
QString sameAsReason(qint64 number);
