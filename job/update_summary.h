#pragma once
// The sentences that end "Stáhnout nové obrázky".

#include <QString>

struct UpdateOutcome {
    qint64 freshSaved = 0;   // past the last image saved before
    qint64 from = 0, to = 0; // the first and last of those, in the series' order
    qint64 againSaved = 0;   // failed or deleted before, saved now
    qint64 failed = 0;
    qint64 deletedSkipped = 0;
    int numberWidth = 0;     // the number's fixed width in the address, 0 none
};

// "Staženo 10 nových obrázků (č. 121–130)." and what else happened.
QString updateSummary(const UpdateOutcome& o);

// "Žádné nové obrázky. Poslední je stále č. 120."
QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped);

// " 2 smazané vynechány." after the sentence before it; empty for none.
QString deletedSkippedText(qint64 n);
