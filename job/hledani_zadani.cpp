#include "job/hledani_zadani.h"

namespace {

bool pevna(int delka, qint64 cislo)
{
    return delka > QString::number(cislo).size();
}

} // namespace

std::variant<SerieKdekoli, QString> zadani_hledani(const QString& adresa1, const QString& adresa2)
{
    const QString a1 = ocistena_adresa(adresa1);
    const QString a2 = ocistena_adresa(adresa2);
    std::optional<SerieKdekoli> s;
    if (!a2.isEmpty()) {
        s = serie_kdekoli(a1, a2);
        if (!s && lisi_se_na_vice_mistech(a1, a2))
            return QStringLiteral("Adresy se liší na více místech; není jasné, které číslo se má měnit.");
    }
    if (!s)
        s = serie_prvni_adresy(a1);
    if (!s)
        return QStringLiteral("Nebylo nalezeno pořadové číslo u obrázků.");
    // Only the first address says how the numbers are written.
    auto sirka = [&](int delka) { return pevna(delka, s->prvni) ? delka : 0; };
    s->delka_posledniho = sirka(s->delka_prvniho);
    for (SerieKdekoli::Misto& m : s->dalsi)
        m.delka_posledniho = sirka(m.delka_prvniho);
    s->posledni = s->prvni;
    return *s;
}

int pevna_sirka(const SerieKdekoli& s)
{
    return s.delka_prvniho == s.delka_posledniho ? s.delka_prvniho : 0;
}

OdpovedSondy odpoved_sondy(long status, const QString& contentType)
{
    const QString typ = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (status >= 200 && status <= 299)
        return {typ == QLatin1String("text/html") ? Odpoved::Chybi : Odpoved::Je, {}};
    if (status == 404 || status == 410)
        return {Odpoved::Chybi, {}};
    if (status == 401 || status == 403)
        return {Odpoved::Chyba, QStringLiteral("Server přístup k obrázku odmítl (stav %1).").arg(status)};
    if (status >= 500)
        return {Odpoved::Chyba, QStringLiteral("Server hlásí chybu (stav %1).").arg(status)};
    return {Odpoved::Chyba, QStringLiteral("Server odpověděl neočekávaným stavem %1.").arg(status)};
}
