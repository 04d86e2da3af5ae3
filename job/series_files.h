#pragma once
// Which files of a folder are a series' own: base + the counter in its width,
// any extension. The one rule for every front end that looks into a folder
// (the update, the check of a folder).

#include <QString>

#include <vector>

struct SeriesFile {
    qint64 counter = 0;
    QString path;
    qint64 size = 0;
};

// In the counter's order. Only the name the job gives counts: the counter
// filled to `width`, no more zeros; counters before `counterStart` are not
// of the series. Empty files are listed too.
std::vector<SeriesFile> seriesFiles(const QString& folder, const QString& base, int width, qint64 counterStart);
