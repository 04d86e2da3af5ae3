#include "job/hledani_konce.h"

#include "job/nastaveni.h"
#include "job/serie.h"

#include <algorithm>

HledaniKonce::HledaniKonce(qint64 prvni, int sirka, int mezera)
    : m_prvni(prvni), m_sirka(std::max(0, sirka)), m_mezera(kProbeGapRange.clamp(mezera))
{
    m_dalsi = m_prvni;
}

QString HledaniKonce::text(qint64 cislo) const
{
    return nuly_pred_cislem(cislo, m_sirka) + QString::number(cislo);
}

std::optional<qint64> HledaniKonce::neovereno(qint64 od, qint64 az) const
{
    // Numbers past the 32-bit range cannot be in a series: they count as missing.
    for (qint64 n = od + 1; n <= std::min(az, kNejvyssi); ++n)
        if (!m_chybi.count(n))
            return n;
    return std::nullopt;
}

void HledaniKonce::odpoved(bool existuje)
{
    if (!m_dalsi)
        return;
    const qint64 n = *m_dalsi;
    ++m_dotazu;
    if (existuje)
        m_lo = std::max(m_lo, n);
    else
        m_chybi.insert(n);
    if (m_skok && !existuje)
        m_overit = n;   // believed only once the numbers after it are missing too
    m_skok = false;
    if (m_zacatek) {
        m_zacatek = false;
        if (!existuje) {
            m_dalsi.reset();
            return;
        }
    }
    rozhodni();
}

void HledaniKonce::rozhodni()
{
    m_dalsi.reset();
    m_skok = false;
    if (m_lo >= kNejvyssi)
        return;
    // A hole met while stepping is checked at once: bisecting below it would
    // cost more than the few numbers after it, and finding the series beyond
    // it lets the steps go on.
    if (m_overit) {
        if (*m_overit <= m_lo) {
            m_overit.reset();
        } else if (const auto n = neovereno(*m_overit, *m_overit + m_mezera)) {
            m_dalsi = n;
            return;
        } else {
            m_overit.reset();
        }
    }
    const auto nad = m_chybi.upper_bound(m_lo);
    if (nad == m_chybi.end()) {
        // Doubling steps from the first number, the next past what was found.
        qint64 krok = 1;
        while (m_prvni + krok <= m_lo)
            krok *= 2;
        m_dalsi = std::min(m_prvni + krok, kNejvyssi);
        m_skok = true;
        return;
    }
    const qint64 hranice = *nad;
    if (hranice == m_lo + 1) {
        // The end, once the numbers after the first missing one are missing too.
        m_dalsi = neovereno(hranice, hranice + m_mezera);
        return;
    }
    m_dalsi = m_lo + (hranice - m_lo) / 2;
}
