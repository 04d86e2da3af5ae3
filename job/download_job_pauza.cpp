// The pauses between images: each slot waits before each of its images but its first.

#include "job/download_job.h"
#include "job/pauza.h"

namespace {

const QString kStahujeSe = QStringLiteral("Stahuje se");

} // namespace

bool DownloadJob::zacni_pauzu(int slot, const Radek& r)
{
    // Every slot waits before each of its images but its first.
    PauzaSlotu& p = m_pauzy[size_t(slot)];
    const bool due = p.pouzit && !p.hotova;
    p.pouzit = true;
    p.hotova = false;
    const int ms = due ? pauza_ms(m_nastaveni.pause_min, m_nastaveni.pause_max, m_nahoda) : 0;
    if (ms <= 0)
        return false;
    p.radek = r;
    m_sloty[size_t(slot)]->pauza = true;
    view.nastav_bunku(r.radek, 1, QStringLiteral("Čeká se"));
    timers.pauza_slotu(slot, ms);
    return true;
}

std::optional<QString> DownloadJob::konec_pauzy(int slot)
{
    Bezici* b = bezici(slot);
    if (!b || !b->pauza || !stav.stahovani_bezi)
        return std::nullopt;
    PauzaSlotu& p = m_pauzy[size_t(slot)];
    // Images start in series order: the pause that ends first takes the
    // earliest row that waits.
    for (size_t i = 0; i < m_sloty.size(); ++i) {
        if (m_sloty[i] && m_sloty[i]->pauza && m_pauzy[i].radek.radek < p.radek.radek) {
            std::swap(m_pauzy[i].radek, p.radek);
            std::swap(*m_sloty[i], *m_sloty[size_t(slot)]);
        }
    }
    m_sloty[size_t(slot)].reset();
    p.hotova = true;
    view.nastav_bunku(p.radek.radek, 1, kStahujeSe);
    m_pripravene.insert(m_pripravene.begin(), p.radek);
    return spust_pripravene();
}
