#pragma once
// The sentences that end "Stáhnout nové obrázky".

#include "job/image_event.h"

#include <QString>

// "Staženo 10 nových obrázků (č. 121–130)." and what else happened.
QString updateSummary(const UpdateOutcome& o);

// "Žádné nové obrázky. Poslední je stále č. 120."
QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped);

// " 2 smazané vynechány." after the sentence before it; empty for none.
QString deletedSkippedText(qint64 n);
