#pragma once
// The sentences that end "Stáhnout nové obrázky".

#include "job/image_event.h"
#include "job/search_outcome.h"

#include <QString>

// "Staženo 10 nových obrázků (č. 121–130)." and what else happened.
QString updateSummary(const UpdateOutcome& o);

// "Žádné nové obrázky. Poslední je stále č. 120."
QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped);

// " 2 smazané vynechány." after the sentence before it; empty for none.
QString deletedSkippedText(qint64 n);

// "Hledají se nové obrázky: zkouší se číslo 121"
QString updateAskingText(const QString& number);

// "První obrázek na serveru není." or "Nové obrázky se nepodařilo najít." and why, lines apart by "\r".
QString updateFailedText(const EndSearchOutcome& o);
