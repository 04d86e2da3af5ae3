#pragma once
// The one line a terminal shows while a job runs, redrawn in place:
// "Obrázek 3 z 10, 61 440 bajtů, 1,2 MB/s, zbývá 5 s".

#include <QString>

#include <optional>

struct JobFigures {
    qint64 done = 0;       // images finished, saved or not
    qint64 total = 0;
    qint64 bytes = 0;      // received so far, the images in flight included
    qint64 elapsedMs = 0;
    std::optional<qint64> leftSeconds;   // "zbývá", when it can be told (cli/time_left.h)
};

QString status_line(const JobFigures& f);

// Bytes a second as the window writes numbers: "850 kB/s", "1,2 MB/s".
QString rate_text(double bytesPerSecond);

// "45 s", "2 min 05 s", "1 h 02 min".
QString duration_text(qint64 seconds);
