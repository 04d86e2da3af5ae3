/*
 * Builds the Czech sentences shown while the last image of a series is searched for, when it is
 * found and when the search fails.
 */
#include "words/search_words.h"

#include "words/failure_text.h"

QString searchAskingText(const QString& number)
{
    return QStringLiteral("Hledá se poslední obrázek: zkouší se číslo %1").arg(number);
}

QString searchFoundText(const EndSearchOutcome& o)
{
    return QStringLiteral("Poslední obrázek: č. %1 (dotazů: %2)").arg(o.number).arg(o.questions);
}

QString searchFailedText(const EndSearchOutcome& o)
{
    // This end has its own sentence, so o.reason is left unread for it.
    if (o.end == EndSearchOutcome::End::FirstMissing)
        return QStringLiteral("První obrázek na serveru není.");
    return QStringLiteral("Poslední obrázek se nepodařilo najít.\r%1").arg(failure_text(o.reason));
}
