// Stopping: the whole job (Stop, the window closing), or the images after a failed one.

#include "job/download_job.h"

void DownloadJob::zastav()
{
    // Every transfer ends now; an older file of the same name stays.
    zastav_vse();
    m_konci.reset();
    stav.stahovani_bezi = false;
    konec(JobOutcome::End::Stopped);
    view.zamknout_vstupy(false);
}

void DownloadJob::zastav_za(qint64 radek)
{
    zrus_od(radek);
    m_dalsi = stav.pocet + 1;
}

void DownloadJob::zrus_od(qint64 radek)
{
    for (size_t i = 0; i < m_sloty.size(); ++i) {
        if (!m_sloty[i] || m_sloty[i]->radek.radek < radek)
            continue;
        if (m_sloty[i]->pauza)
            timers.pauza_slotu(int(i), -1);
        fetcher.zrus(int(i));
        oznam(udalost(*m_sloty[i], ImageStatus::Stopped));
        m_sloty[i].reset();
    }
    for (const JobRow& r : m_pripravene)
        oznam(udalost(r, ImageStatus::Stopped));
    m_pripravene.clear();
}

void DownloadJob::zrus_predem()
{
    // The next image may have been asked for already, also between two images.
    if (m_nastaveni.prefetch && !soubezne() && !m_sloty.empty() && !m_sloty[0])
        fetcher.zrus(0);
}

void DownloadJob::zastav_vse()
{
    zrus_predem();
    zrus_od(0);
    m_konci.reset();
    stav.soubor_rozpracovan = false;
    stav.zastavit = false;
}

void DownloadJob::zrus_vse()
{
    zrus_predem();
    for (size_t i = 0; i < m_sloty.size(); ++i) {
        if (m_sloty[i] && m_sloty[i]->pauza)
            timers.pauza_slotu(int(i), -1);
        if (m_sloty[i])
            fetcher.zrus(int(i));
        m_sloty[i].reset();
    }
    m_pripravene.clear();
    m_konci.reset();
    stav.stahovani_bezi = false;
}
