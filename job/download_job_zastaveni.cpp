// Stopping: the whole job (Stop, the window closing), or the images after a failed one.

#include "job/download_job.h"

namespace {

const QString kZastaveno = QStringLiteral("Zastaveno");

} // namespace

void DownloadJob::zastav()
{
    // Every transfer ends now; an older file of the same name stays.
    zastav_vse(kZastaveno);
    m_konci.reset();
    view.zamknout_vstupy(false);
    stav.stahovani_bezi = false;
    zaznam_konec();
}

void DownloadJob::zastav_za(qint64 radek)
{
    zrus_od(radek, kZastaveno);
    m_dalsi = stav.pocet + 1;
}

void DownloadJob::zrus_od(qint64 radek, const QString& stav_radku)
{
    for (size_t i = 0; i < m_sloty.size(); ++i) {
        if (!m_sloty[i] || m_sloty[i]->radek < radek)
            continue;
        if (m_sloty[i]->pauza)
            timers.pauza_slotu(int(i), -1);
        fetcher.zrus(int(i));
        view.nastav_bunku(m_sloty[i]->radek, 1, stav_radku);
        m_sloty[i].reset();
    }
    for (const Radek& r : m_pripravene)
        view.nastav_bunku(r.radek, 1, stav_radku);
    m_pripravene.clear();
}

void DownloadJob::zrus_predem()
{
    // The next image may have been asked for already, also between two images.
    if (m_nastaveni.prefetch && !soubezne() && !m_sloty.empty() && !m_sloty[0])
        fetcher.zrus(0);
}

void DownloadJob::zastav_vse(const QString& stav_radku)
{
    zrus_predem();
    zrus_od(0, stav_radku);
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
