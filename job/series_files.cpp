/*
 * Lists the files of one folder that bear a series' base name and counter, sorted by the counter.
 * A regular expression picks the candidates, then writing the counter out again drops names padded
 * in another way.
 */
#include "job/series_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

std::vector<SeriesFile> seriesFiles(const QString& folder, const QString& base, int width, qint64 counterStart)
{
    std::vector<SeriesFile> out;
    // The base is escaped because it may hold characters such as "(" or "+", which must match
    // literally.
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(base)
                                  + QStringLiteral("(\\d+)(\\.[^.]*)?$"));
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const auto m = name.match(f.fileName());
        if (!m.hasMatch())
            continue;
        const QString digits = m.captured(1);
        const qint64 counter = digits.toLongLong();
        // At width 3 "007" passes, "7" and "0007" do not, and "1234" passes since padding never
        // shortens. Digits too long for 64 bits read as 0 and fail the comparison.
        if (digits != QString::number(counter).rightJustified(width, QLatin1Char('0')) || counter < counterStart)
            continue;
        out.push_back({counter, f.filePath(), f.size()});
    }
    std::sort(out.begin(), out.end(), [](const SeriesFile& a, const SeriesFile& b) { return a.counter < b.counter; });
    return out;
}
