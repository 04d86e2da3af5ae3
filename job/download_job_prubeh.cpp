// The job's progress: each image's reports, its retries, and the figures of the whole job.

#include "job/download_job.h"

#include <algorithm>

void DownloadJob::ukaz_prubeh(bool bezi)
{
    // Several at once, each image in flight counts for the part of it
    // received; only the images started have a known size.
    constexpr qint64 kDilku = 1000;
    JobProgress p;
    p.count = stav.pocet;
    p.ended = m_vysledky.ended();
    p.oneAtATime = !soubezne();
    p.bytes = m_vysledky.bytes();
    p.permille = p.ended * kDilku;
    for (const auto& s : m_sloty) {
        if (!s)
            continue;
        p.bytes += s->prijato;
        if (s->celkem > 0)
            p.permille += std::min(kDilku, s->prijato * kDilku / s->celkem);
        if (bezi && !s->pauza && !s->ceka) {
            p.running = true;
            p.currentTotal = s->celkem;
            p.currentBytes = s->prijato;
        }
    }
    for (JobObserver* o : m_observers)
        o->progressChanged(p);
}

bool DownloadJob::HTTPGet1Progress(int slot, qint64 TotalSize, qint64 Readed)
{
    Bezici* pb = bezici(slot);
    if (!pb)
        return true;
    Bezici& b = *pb;
    stav.soubor_rozpracovan = true;
    stav.rozpracovany_soubor = b.soubor;
    if (b.ceka) {
        b.ceka = false;
        oznam(udalost(b, ImageStatus::Running));
    }
    b.celkem = TotalSize;
    b.prijato = Readed;
    ImageEvent e = udalost(b, ImageStatus::Running);
    e.report = true;
    e.bytes = Readed;
    e.total = TotalSize;
    oznam(e);
    if (TotalSize == 0)
        return false;
    if (TotalSize > 0)
        stav.posledni_velikost = TotalSize;
    ukaz_prubeh(true);
    return true;
}

void DownloadJob::HTTPGet1RetryWait(int slot, int attempt, int of)
{
    Bezici* pb = bezici(slot);
    if (!pb)
        return;
    Bezici& b = *pb;
    b.ceka = true;
    b.prijato = 0;
    ImageEvent e = udalost(b, ImageStatus::RetryWait);
    e.attempt = attempt;
    e.attempts = of;
    oznam(e);
}
