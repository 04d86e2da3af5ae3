/*
 * Formats moments in local time with the Czech patterns spelled out here, so no locale is
 * consulted.
 */
#include "words/dates.h"

namespace {

QString time_text(const QTime& t)
{
    // The minute is padded to two digits, the hour is not: 9:05.
    return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString date_time_text(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    return QStringLiteral("%1. %2. %3 %4").arg(d.day()).arg(d.month()).arg(d.year()).arg(time_text(local.time()));
}

QString when_text(const QDateTime& at, const QDateTime& now)
{
    const QDateTime local = at.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Calendar days, not elapsed hours: 23:50 seen at 0:10 is one day ago, thus "včera".
    const qint64 daysAgo = local.date().daysTo(localNow.date());
    if (daysAgo == 0)
        return QStringLiteral("dnes %1").arg(time_text(local.time()));
    if (daysAgo == 1)
        return QStringLiteral("včera %1").arg(time_text(local.time()));
    return date_time_text(local);
}
