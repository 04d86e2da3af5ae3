#include "net/hledani_posledniho.h"

#include "job/hledani_zadani.h"

#include "net/http_get.h"
#include "net/transfer_series.h"

#include <stdexcept>

HledaniPosledniho::HledaniPosledniho(QObject* owner, std::shared_ptr<TransferSeries> series, const Nastaveni& n,
                                     SerieKdekoli serie, UdalostiHledani udalosti)
    : m_konec(serie.prvni, pevna_sirka(serie), n.probe_gap),
      m_od_zacatku(m_konec),
      m_serie(std::move(serie)),
      m_nastaveni(n),
      m_udalosti(std::move(udalosti)),
      m_get(new THTTPGet(owner)),
      m_zastupne(n.placeholders)
{
    m_get->Series = std::move(series);
    m_get->OnProbe = [this](QObject*, long status, const QString& typ) { odpoved(status, typ); };
    m_get->OnError = [this](QObject*) {
        m_bezi = false;
        m_udalosti.chyba(m_get->LastError());
    };
}

HledaniPosledniho::~HledaniPosledniho()
{
    zastav();
    // Later: this may run inside one of the fetcher's own events.
    m_get->deleteLater();
}

void HledaniPosledniho::zastav()
{
    m_get->OnProbe = nullptr;
    m_get->OnError = nullptr;
    m_get->Cancel();
    m_bezi = false;
}

QString HledaniPosledniho::adresa(qint64 cislo) const
{
    return adresa_kdekoli(m_serie, cislo);
}

void HledaniPosledniho::zacni()
{
    m_bezi = true;
    zeptej_se();
}

void HledaniPosledniho::zeptej_se()
{
    const qint64 n = m_konec.dalsi();
    m_get->URL = adresa(n);
    m_get->Referer = referer_pro(m_nastaveni, m_get->URL);
    m_udalosti.zkousi(m_konec.text(n));
    try {
        m_get->Probe();
    } catch (const std::exception& e) {
        // No transfer thread: the search ends as any failed one does.
        m_bezi = false;
        m_udalosti.chyba(FailureReason::runtime(QString::fromUtf8(e.what())));
    }
}

void HledaniPosledniho::odpoved(long status, const QString& typ)
{
    // A server that refused HEAD once is asked with GET from then on.
    if (m_get->ProbeUsedGet())
        m_get->RangedProbe = true;
    const Odpoved o = odpoved_sondy(status, typ);
    if (o == Odpoved::Chyba) {
        m_bezi = false;
        m_udalosti.chyba(FailureReason::withCode(FailureReason::Kind::ProbeStatus, status));
        return;
    }
    // A number answered with the host's placeholder is missing.
    const qint64 cislo = m_konec.dalsi();
    bool je = o == Odpoved::Je && !m_zastupne.redirectedAway(cislo, m_get->URL, m_get->FinalURL());
    const QString t = je && m_nastaveni.placeholders ? telo() : QString();
    if (!t.isEmpty()) {
        if (m_zastupna.count(t)) {
            je = false;
        } else if (const auto [it, nove] = m_tela.try_emplace(t, cislo); !nove && it->second != cislo) {
            // One body for two numbers: the host's placeholder. The number
            // that first had it was taken as found, so the search begins
            // again, with this body missing wherever it answers.
            m_zastupna.insert(t);
            m_konec = m_od_zacatku;
            zeptej_se();
            return;
        }
    }
    m_konec.odpoved(je);
    if (m_konec.hotovo())
        konec();
    else
        zeptej_se();
}

QString HledaniPosledniho::telo() const
{
    if (!m_get->ETag().isEmpty())
        return QStringLiteral("E ") + m_get->ETag();
    if (m_get->ProbeLength() > 0 && !m_get->LastModified().isEmpty())
        return QStringLiteral("L %1 ").arg(m_get->ProbeLength()) + m_get->LastModified();
    return {};
}

void HledaniPosledniho::konec()
{
    m_bezi = false;
    if (m_konec.prvni_chybi())
        m_udalosti.prvni_chybi();
    else if (m_konec.posledni() == HledaniKonce::kNejvyssi)
        m_udalosti.chyba(FailureReason::of(Failure::NoEnd));
    else
        m_udalosti.nalezeno(m_konec.posledni(), m_konec.text(m_konec.posledni()), m_konec.dotazu());
}
