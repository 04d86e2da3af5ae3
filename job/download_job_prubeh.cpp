// The job's progress: each image's row and the bar, label and counts of the whole job.

#include "job/download_job.h"
#include "job/souhrn.h"

#include <algorithm>

namespace {

const QString kStahujeSe = QStringLiteral("Stahuje se");

} // namespace

void DownloadJob::ukaz_prubeh()
{
    if (!soubezne()) {
        for (const auto& s : m_sloty) {
            if (!s)
                continue;
            if (s->celkem < 0) {
                view.nastav_prubeh(0, -1);
                view.nastav_info(QStringLiteral("Stáhnuto %1 bajtů").arg(s->prijato));
            } else {
                view.nastav_prubeh(s->celkem, s->prijato);
                if (s->celkem > 0)
                    view.nastav_info(QStringLiteral("Stáhnuto %1 bajtů z %2 (%3%)")
                                         .arg(s->prijato)
                                         .arg(s->celkem)
                                         .arg(procenta_zaokrouhlena(s->prijato, s->celkem)));
            }
        }
        return;
    }
    // Several at once: the share of the whole job, each image in flight
    // counting for the part of it received. Only the images started have a
    // known size, so no byte total is claimed.
    constexpr qint64 kDilku = 1000;
    qint64 prijato = m_prijato_hotovych;
    qint64 dilku = m_hotovo * kDilku;
    for (const auto& s : m_sloty) {
        if (!s)
            continue;
        prijato += s->prijato;
        if (s->celkem > 0)
            dilku += std::min(kDilku, s->prijato * kDilku / s->celkem);
    }
    view.nastav_prubeh(std::max<qint64>(1, stav.pocet) * kDilku, dilku);
    view.nastav_info(QStringLiteral("Stáhnuto %1 bajtů, obrázek %2 z %3")
                         .arg(cislo_s_mezerami(prijato))
                         .arg(m_hotovo)
                         .arg(stav.pocet));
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
        view.nastav_bunku(b.radek, 1, kStahujeSe);
    }
    b.celkem = TotalSize;
    b.prijato = Readed;
    if (TotalSize < 0) {
        // Chunked: the size so far, no percentage.
        view.nastav_bunku(b.radek, 2, cislo_s_mezerami(Readed));
        view.nastav_bunku(b.radek, 3, QString());
        ukaz_prubeh();
        return true;
    }
    if (!soubezne())
        view.nastav_prubeh(TotalSize, Readed);
    view.nastav_bunku(b.radek, 2, cislo_s_mezerami(TotalSize));
    if (TotalSize == 0)
        return false;
    view.nastav_bunku(b.radek, 3, QString::number(procenta_orezana(Readed, TotalSize)));
    stav.posledni_velikost = TotalSize;
    ukaz_prubeh();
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
    view.nastav_bunku(b.radek, 1, QStringLiteral("Čeká se (%1/%2)").arg(attempt).arg(of));
}
