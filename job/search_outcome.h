#pragma once
// How a search for a series' end ended, as values.

#include "job/failure_reason.h"

#include <QString>

struct EndSearchOutcome {
    enum class End { Found, FirstMissing, Failed };
    End end = End::Failed;
    QString address;       // Found: the last image's
    QString number;        // Found: its number as the series spells it
    int questions = 0;     // Found: the requests it took
    FailureReason reason;  // Failed: why
};
