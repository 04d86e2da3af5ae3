// The pauses between images: each slot waits before each of its images but its first.

#include "job/download_job.h"
#include "job/pauza.h"

bool DownloadJob::zacni_pauzu(int slot, const JobRow& r)
{
    Pauzy::Slot& p = m_pauzy.sloty[size_t(slot)];
    const bool due = p.pouzit && !p.hotova;
    p.pouzit = true;
    p.hotova = false;
    const int ms = due ? pauza_ms(m_nastaveni.pause_min, m_nastaveni.pause_max, m_pauzy.nahoda) : 0;
    if (ms <= 0)
        return false;
    p.radek = r;
    m_sloty[size_t(slot)]->pauza = true;
    oznam(udalost(r, ImageStatus::Pausing));
    timers.pauza_slotu(slot, ms);
    return true;
}

std::optional<QString> DownloadJob::konec_pauzy(int slot)
{
    Bezici* b = bezici(slot);
    if (!b || !b->pauza || !stav.stahovani_bezi)
        return std::nullopt;
    Pauzy::Slot& p = m_pauzy.sloty[size_t(slot)];
    // Images start in series order: the pause that ends first takes the
    // earliest row that waits.
    for (size_t i = 0; i < m_sloty.size(); ++i) {
        if (m_sloty[i] && m_sloty[i]->pauza && m_pauzy.sloty[i].radek.radek < p.radek.radek) {
            std::swap(m_pauzy.sloty[i].radek, p.radek);
            std::swap(*m_sloty[i], *m_sloty[size_t(slot)]);
        }
    }
    m_sloty[size_t(slot)].reset();
    p.hotova = true;
    oznam(udalost(p.radek, ImageStatus::Running));
    m_pripravene.insert(m_pripravene.begin(), p.radek);
    return spust_pripravene();
}
