#pragma once
// The final box of the check of a folder. Pure.

#include "check/file_verdict.h"

#include <QString>

struct CheckCounts {
    qint64 ok = 0;
    qint64 damaged = 0;
    qint64 placeholders = 0;
    qint64 total() const { return ok + damaged + placeholders; }
    bool operator==(const CheckCounts&) const = default;
};

// "Zkontrolováno 120 souborů: 117 v pořádku, 2 poškozené, 1 zástupný."
QString checkSummary(const CheckCounts& c);

// The count under the progress bar, short enough for its label: "Zkontrolováno 120 souborů."
QString checkedCount(qint64 n);
