// How a job ends: the summary, its boxes, and the first image's preview.

#include "job/download_job.h"
#include "job/souhrn.h"
#include "job/update_summary.h"

#include <algorithm>

std::optional<QString> DownloadJob::konec_s_chybou()
{
    const Selhani s = *m_konci;
    m_konci.reset();
    stav.soubor_rozpracovan = false;
    stav.zastavit = false;
    QString text = QStringLiteral("Při stahování nastala chyba.");
    if (!s.duvod.isEmpty())
        text += QLatin1Char('\n') + s.duvod;
    view.zprava_chyba(text);
    view.zamknout_vstupy(false);
    stav.stahovani_bezi = false;
    zaznam_konec();
    return std::nullopt;
}

std::optional<QString> DownloadJob::konec_ulohy()
{
    view.nastav_info(QStringLiteral("Staženo ") + cislo_s_mezerami(stav.celkem_bajtu) + QStringLiteral(" bajtů."));
    view.nastav_info2(pocet_stazenych(m_selhalo > 0 ? m_ulozeno : stav.pocet));
    zaznam_konec();
    if (m_aktualizace) {
        const QString text = souhrn_aktualizace();
        view.nastav_info2(text);
        if (m_ulozeno == 0 && m_selhalo > 0)
            view.zprava_chyba(text);
        else
            view.zprava_hotovo(text);
    } else if (m_selhalo == 0) {
        view.zprava_hotovo(QStringLiteral("Všechny obrázky byly staženy."));
    } else {
        // The first image of the series that failed says why.
        const auto prvni = std::min_element(m_selhani.begin(), m_selhani.end(),
                                            [](const Selhani& a, const Selhani& b) { return a.radek < b.radek; });
        QString text = souhrn_ulohy(m_ulozeno, m_selhalo);
        if (prvni != m_selhani.end() && !prvni->duvod.isEmpty())
            text += QLatin1Char('\n')
                + prvni_duvod(view.bunka(prvni->radek, 0), prvni->duvod, qint64(m_selhani.size()) - 1);
        if (m_kopie > 0)
            text += QLatin1Char('\n') + kopie_obrazku(m_kopie);
        if (m_ulozeno == 0)
            view.zprava_chyba(text);
        else
            view.zprava_hotovo(text);
    }
    stav.slozka_vysledku = m_slozka;
    view.zamknout_vstupy(false);
    stav.stahovani_bezi = false;
    stav.zastavit = false;
    // The first image saved; none when every one failed.
    qint64 prvni = 0;
    for (const auto& [radek, cesta] : m_ulozene)
        if (prvni == 0 || radek < prvni)
            prvni = radek;
    if (prvni == 0)
        return std::nullopt;
    return view.nahled_souboru(m_ulozene.at(prvni));
}

QString DownloadJob::souhrn_aktualizace() const
{
    const UpdateRun& a = *m_aktualizace;
    std::vector<qint64> nove;
    qint64 znovu = 0;
    for (const auto& [radek, cesta] : m_ulozene) {
        if (size_t(radek - 1) >= a.firstFresh)
            nove.push_back(a.numbers[size_t(radek - 1)]);
        else
            ++znovu;
    }
    std::sort(nove.begin(), nove.end());
    UpdateOutcome o;
    o.freshSaved = qint64(nove.size());
    if (!nove.empty()) {
        o.from = nove.front();
        o.to = nove.back();
        if (stav.smer != 1)
            std::swap(o.from, o.to);
    }
    o.againSaved = znovu;
    o.failed = m_selhalo;
    o.deletedSkipped = a.deletedSkipped;
    o.numberWidth = a.numberWidth;
    return updateSummary(o);
}
