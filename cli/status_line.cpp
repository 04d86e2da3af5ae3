/*
 * Formats a job's figures as Czech text for the terminal; status_line() puts the line together and
 * takes the speed from rate_text() and the remaining time from duration_text().
 */
#include "cli/status_line.h"

#include "job/serie.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

QString rate_text(double bytesPerSecond)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // Units go in steps of 1000, and the step is chosen before rounding, so 999.6 gives "1000
    // B/s".
    if (bytesPerSecond < 1000)
        return QStringLiteral("%1 B/s").arg(qint64(std::llround(bytesPerSecond)));
    if (bytesPerSecond < 1e6)
        return QStringLiteral("%1 kB/s").arg(qint64(std::llround(bytesPerSecond / 1e3)));
    return QStringLiteral("%1 MB/s").arg(czech.toString(bytesPerSecond / 1e6, 'f', 1));
}

QString duration_text(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Seconds are dropped from an hour up: 3725 gives "1 h 02 min".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString status_line(const JobFigures& f)
{
    // The image being fetched, counted from 1; the last one once all are in.
    const qint64 current = std::min(f.done + 1, std::max<qint64>(f.total, 1));
    QString text = QStringLiteral("Obrázek %1 z %2, %3 bajtů").arg(current).arg(f.total).arg(cislo_s_mezerami(f.bytes));
    if (f.elapsedMs < 200)
        return text;   // too early for a rate worth showing
    // The factor 1000 is for the milliseconds: 61440 bytes in 500 ms are 122880 a second, shown as
    // "123 kB/s".
    text += QStringLiteral(", ") + rate_text(f.bytes * 1000.0 / double(f.elapsedMs));
    if (f.leftSeconds && f.done < f.total)
        text += QStringLiteral(", zbývá ") + duration_text(*f.leftSeconds);
    return text;
}
