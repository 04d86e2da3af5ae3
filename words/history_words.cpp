/*
 * Builds the command line's texts about remembered series from a series' key and the totals handed
 * in.
 */
#include "words/history_words.h"

#include "words/dates.h"

#include <QDir>

QString historyLine(qint64 id, const SeriesRun& run, qint64 savedCount, std::optional<qint64> lastKnown,
                    const QDateTime& lastRun)
{
    // The address is joined on after the arg calls, since an escape such as %20 in it would count
    // as a place marker. Folder and base share one call for the same reason.
    QString line = QStringLiteral("%1  %2  %3  ").arg(id).arg(QDir::toNativeSeparators(run.key.folder), run.key.base)
        + run.key.address + QStringLiteral("  uloženo %1").arg(savedCount);
    if (lastKnown)
        line += QStringLiteral(", poslední č. %1").arg(*lastKnown);
    return line + QStringLiteral(", naposledy ") + date_time_text(lastRun.toLocalTime());
}

QString historyForgottenText(qint64 id, const SeriesRun& run)
{
    return QStringLiteral("Série %1 (%2, %3) je zapomenuta.")
        .arg(id)
        .arg(QDir::toNativeSeparators(run.key.folder), run.key.base);
}
