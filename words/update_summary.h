#pragma once
// The sentences that end "Stáhnout nové obrázky".

#include "job/image_event.h"
#include "job/search_outcome.h"

#include <QString>

// "Staženo 10 nových obrázků (č. 121–130)." and what else happened.
QString updateSummary(const UpdateOutcome& o);

// "Žádné nové obrázky. Poslední je stále č. 120."
QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped, bool historyUnread = false);

// " Historii sérií se nepodařilo přečíst…" after the sentence before it; empty when it was read.
QString historyUnreadText(bool unread);

// Names given for a series the history has with other ones: the history's.
QString namesContradictHistory(const QString& base, int width, qint64 counterStart);

// The files in the folder reach past the end the server has: named otherwise
// than the update was told. `commandLine`: the options to give are named, else the window's fields.
QString filesMisfitText(qint64 furthest, qint64 end, int numberWidth, bool commandLine);

// " 2 smazané vynechány." after the sentence before it; empty for none.
QString deletedSkippedText(qint64 n);

// Another process holds the series: a job or an update of it runs there.
QString seriesBusyText(qint64 pid);

// "Hledají se nové obrázky: zkouší se číslo 121"
QString updateAskingText(const QString& number);

// "První obrázek na serveru není." or "Nové obrázky se nepodařilo najít." and why, lines apart by "\r".
QString updateFailedText(const EndSearchOutcome& o);
