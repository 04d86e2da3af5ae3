#pragma once
// The history of series on the command line: a line for each remembered
// series, and what forgetting one says.

#include "job/series_key.h"

#include <QDateTime>
#include <QString>

#include <optional>

// "3  /home/u/obr  obr  http://x/a/img{000}.jpg  uloženo 12, poslední č. 12,
// naposledy 17. 12. 2026 15:34": its number for --forget first.
QString historyLine(qint64 id, const SeriesRun& run, qint64 savedCount, std::optional<qint64> lastKnown,
                    const QDateTime& lastRun);

// "Série 3 (/home/u/obr, obr) je zapomenuta."
QString historyForgottenText(qint64 id, const SeriesRun& run);
