/*
 * Turns what was found in one file into a status with a Czech reason, and gives each status its
 * word for the listing. A read error is looked at first, then the structure, then the decoder's
 * message, so a later finding counts only when those before it are silent.
 */
#include "check/file_verdict.h"

#include "words/failure_text.h"

QString checkStatusText(CheckStatus s)
{
    switch (s) {
    // A file still waiting has no word and gets the empty string below.
    case CheckStatus::Pending:
        break;
    case CheckStatus::Ok:
        return QStringLiteral("V pořádku");
    case CheckStatus::Damaged:
        return QStringLiteral("Poškozený");
    case CheckStatus::Placeholder:
        return QStringLiteral("Zástupný");
    }
    return {};
}

FileVerdict judgeFile(const FileFindings& f)
{
    if (!f.readError.isEmpty())
        return {CheckStatus::Damaged, f.readError};
    switch (f.ends) {
    case PictureVerdict::Empty:
        return {CheckStatus::Damaged, QStringLiteral("Soubor je prázdný")};
    case PictureVerdict::Text:
        return {CheckStatus::Damaged, reason_for(Failure::TextForPicture)};
    case PictureVerdict::Damaged:
        return {CheckStatus::Damaged, reason_for(Failure::DamagedPicture)};
    // Unknown passes on just as Whole does: the decoder's message then decides alone.
    case PictureVerdict::Whole:
    case PictureVerdict::Unknown:
        break;
    }
    if (f.decodeError)
        return {CheckStatus::Damaged, *f.decodeError};
    return {CheckStatus::Ok, QString()};
}

QString sameAsReason(qint64 number)
{
    return reason_same_picture(number);
}
