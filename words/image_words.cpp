/*
 * Gives the short status word of an image's row; the detailed reason of a failure is not part of
 * it.
 */
#include "words/image_words.h"

QString statusWord(const ImageEvent& e)
{
    switch (e.status) {
    case ImageStatus::Queued:
    case ImageStatus::Running: return QStringLiteral("Stahuje se");
    case ImageStatus::Pausing: return QStringLiteral("Čeká se");
    // Which attempt of how many, both taken from the event.
    case ImageStatus::RetryWait: return QStringLiteral("Čeká se (%1/%2)").arg(e.attempt).arg(e.attempts);
    case ImageStatus::Saved: return QStringLiteral("Stažen");
    case ImageStatus::AlreadyThere: return QStringLiteral("Již staženo");
    case ImageStatus::Empty: return QStringLiteral("Neexistuje zdroj");
    case ImageStatus::Missing:
    case ImageStatus::Failed: return QStringLiteral("Nelze stáhnout");
    // The reason's number is read without checking its kind, so a Copy event must carry the
    // earlier image's number there.
    case ImageStatus::Copy: return QStringLiteral("Stejný jako č. %1").arg(e.reason.number);
    case ImageStatus::Placeholder: return QStringLiteral("Zástupný obrázek");
    case ImageStatus::Stopped: return QStringLiteral("Zastaveno");
    }
    return {};
}
