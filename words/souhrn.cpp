#include "words/souhrn.h"

#include "job/serie.h"

// The one rule of the Czech forms after a count: 1; 2, 3 and 4; 0 and 5 and
// more (the count's last digits do not matter: 22 obrázků, not 22 obrázky).
QString podle_poctu(qint64 n, const char* jeden, const char* par, const char* mnoho)
{
    if (n == 1)
        return QString::fromUtf8(jeden);
    if (n >= 2 && n <= 4)
        return QString::fromUtf8(par);
    return QString::fromUtf8(mnoho);
}

QString obrazku(qint64 n)
{
    return podle_poctu(n, "obrázek", "obrázky", "obrázků");
}

// The participle agrees with the count: stažen obrázek, staženy obrázky, staženo obrázků.
static QString stazeno(qint64 n)
{
    return podle_poctu(n, "Stažen", "Staženy", "Staženo");
}

QString souhrn_ulohy(qint64 ulozeno, qint64 selhalo)
{
    return QStringLiteral("%1 %2 %3, %4 %5 se nepodařilo stáhnout.")
        .arg(stazeno(ulozeno))
        .arg(ulozeno)
        .arg(obrazku(ulozeno))
        .arg(selhalo)
        .arg(obrazku(selhalo));
}

QString pocet_stazenych(qint64 n)
{
    return QStringLiteral("%1 %2 %3.").arg(stazeno(n)).arg(n).arg(obrazku(n));
}

QString prvni_duvod(const QString& nazev, const QString& duvod, qint64 dalsich)
{
    const QString prvni = nazev.isEmpty() ? duvod : QStringLiteral("%1: %2").arg(nazev, duvod);
    if (dalsich <= 0)
        return prvni;
    return QStringLiteral("%1 (a %2 %3)")
        .arg(prvni)
        .arg(dalsich)
        .arg(podle_poctu(dalsich, "další", "další", "dalších"));
}

QString kopie_obrazku(qint64 n)
{
    return podle_poctu(n, "%1 obrázek byl stejný jako dřívější (zástupný obrázek?) a neuložil se.",
                       "%1 obrázky byly stejné jako dřívější (zástupný obrázek?) a neuložily se.",
                       "%1 obrázků bylo stejných jako dřívější (zástupný obrázek?) a neuložilo se.")
        .arg(cislo_s_mezerami(n));
}
