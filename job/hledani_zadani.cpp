/*
 * Turns typed addresses into the series a search starts from, and a probe's status and content
 * type into found, missing or failed. zadani_hledani only adds a strict check of the second
 * address, then hands over to searchInput, so both build the series alike.
 */
#include "job/hledani_zadani.h"

#include "job/content_type.h"

namespace {

bool pevna(int delka, qint64 cislo)
{
    // More places than digits means leading zeros: length 3 with number 7 is fixed, length 1 is
    // not.
    return delka > QString::number(cislo).size();
}

} // namespace

std::variant<SerieKdekoli, QString> searchInput(const QString& first, const QString& second)
{
    const QString a1 = ocistena_adresa(first);
    const QString a2 = ocistena_adresa(second);
    std::optional<SerieKdekoli> s;
    if (!a2.isEmpty())
        s = serie_dvou_adres(a1, a2).serie;   // none when a2 is not of this series
    if (!s)
        s = serie_prvni_adresy(a1);
    if (!s)
        return QStringLiteral("Nebylo nalezeno pořadové číslo u obrázků.");
    // Only the first address says how the numbers are written.
    auto sirka = [&](int delka) { return pevna(delka, s->prvni) ? delka : 0; };
    s->delka_posledniho = sirka(s->delka_prvniho);
    for (SerieKdekoli::Misto& m : s->dalsi)
        m.delka_posledniho = sirka(m.delka_prvniho);
    // The end is still to be found, so the series begins as its first number alone.
    s->posledni = s->prvni;
    return *s;
}

std::variant<SerieKdekoli, QString> zadani_hledani(const QString& adresa1, const QString& adresa2)
{
    const QString a2 = ocistena_adresa(adresa2);
    if (!a2.isEmpty()) {
        const SerieDvouAdres d = serie_dvou_adres(ocistena_adresa(adresa1), a2);
        if (!d.chyba.isEmpty())
            return d.chyba;
    }
    return searchInput(adresa1, adresa2);
}

int pevna_sirka(const SerieKdekoli& s)
{
    // searchInput sets the last length to 0 for a number without padding, so equal lengths mean a
    // fixed width.
    return s.delka_prvniho == s.delka_posledniho ? s.delka_prvniho : 0;
}

Odpoved odpoved_sondy(long status, const QString& contentType)
{
    if (status >= 200 && status <= 299)
        return is_html_type(contentType) ? Odpoved::Chybi : Odpoved::Je;
    if (status == 404 || status == 410)
        return Odpoved::Chybi;
    return Odpoved::Chyba;
}
