#pragma once
// "Najít poslední obrázek" at work: asks the server about the numbers the
// search names, one at a time over the kept connection, and reports how it ended.

#include "job/failure_reason.h"
#include "job/hledani_konce.h"
#include "job/nastaveni.h"
#include "job/placeholder_rules.h"
#include "job/serie.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <memory>

class QObject;
class THTTPGet;
class TransferSeries;

struct UdalostiHledani {
    std::function<void(const QString& cislo)> zkousi;   // the number being asked about, as the series spells it
    std::function<void(qint64 posledni, const QString& cislo, int dotazu)> nalezeno;
    std::function<void()> prvni_chybi;
    std::function<void(const FailureReason& proc)> chyba;   // why the search failed
};

class HledaniPosledniho {
public:
    // `series`: the settings the probes are sent with, as a job's transfers
    // would be (agent, headers, cookies, time-outs, certificates, retries).
    HledaniPosledniho(QObject* owner, std::shared_ptr<TransferSeries> series, const Nastaveni& n, SerieKdekoli serie,
                      UdalostiHledani udalosti);
    // Ends a running search silently.
    ~HledaniPosledniho();

    // Who hears how it goes, when it could not be said at its making.
    void nastav_udalosti(UdalostiHledani udalosti) { m_udalosti = std::move(udalosti); }
    void zacni();
    // Ends the search at once; no event follows.
    void zastav();
    bool bezi() const { return m_bezi; }
    // The address of a number of the series, spelled as the first address spells it.
    QString adresa(qint64 cislo) const;

private:
    void zeptej_se();
    void odpoved(long status, const QString& typ);
    void konec();

    // The body a probe's answer announces, as far as its headers tell it (its
    // ETag, or its length and date); empty when they do not.
    QString telo() const;

    HledaniKonce m_konec;
    const HledaniKonce m_od_zacatku;   // the search as it began, to begin again
    std::map<QString, qint64> m_tela;  // a body's identity -> the number that first answered with it
    std::set<QString> m_zastupna;      // bodies that answered several numbers: the host's placeholders
    SerieKdekoli m_serie;
    Nastaveni m_nastaveni;
    UdalostiHledani m_udalosti;
    THTTPGet* m_get;
    PlaceholderRules m_zastupne;
    bool m_bezi = false;
};
