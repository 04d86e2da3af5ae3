#include "job/serie.h"

#include <algorithm>

namespace {

bool jeCislice(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool jenCislice(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!jeCislice(c))
            return false;
    }
    return true;
}

// The length of "scheme://" at the start, 0 when the address does not start with one.
qsizetype delkaSchematu(const QString& a)
{
    auto pismeno = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto znak = [&](QChar c) { return pismeno(c) || jeCislice(c) || c == u'+' || c == u'-' || c == u'.'; };
    if (a.isEmpty() || !pismeno(a[0]))
        return 0;
    qsizetype i = 1;
    while (i < a.size() && znak(a[i]))
        ++i;
    return QStringView(a).mid(i).startsWith(u"://") ? i + 3 : 0;
}

// The extension of the path's last segment, from the dot; the query and fragment are no part of it.
QString priponaCesty(const QString& a, qsizetype konecHostitele)
{
    QStringView cesta = QStringView(a).mid(konecHostitele);
    const auto dotaz = std::find_if(cesta.begin(), cesta.end(),
                                    [](QChar c) { return c == QLatin1Char('?') || c == QLatin1Char('#'); });
    cesta = cesta.left(dotaz - cesta.begin());
    const QStringView segment = cesta.mid(cesta.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype tecka = segment.lastIndexOf(QLatin1Char('.'));
    if (tecka <= 0 || tecka == segment.size() - 1)
        return {};   // none, a hidden name, or a bare trailing dot
    return segment.mid(tecka).toString();
}

} // namespace

QString cislo_pred_priponou(const QString& s)
{
    const qsizetype p = s.lastIndexOf(QLatin1Char('.'));   // 0-based; -1 when none
    if (p <= 0)
        return QStringLiteral("0");
    qsizetype i = p - 1;
    while (i >= 0 && jeCislice(s[i]))
        --i;
    if (i < 0)
        return QStringLiteral("0");
    return s.mid(i + 1, p - 1 - i);
}

bool ma_priponu(const QString& s)
{
    const qsizetype n = s.size();
    if (n < 5)
        return false;
    return s[n - 4] == QLatin1Char('.') || s[n - 5] == QLatin1Char('.');
}

QString pripona_adresy(const QString& s)
{
    const qsizetype p = s.lastIndexOf(QLatin1Char('.'));
    if (p < 0)
        return {};
    for (qsizetype i = p + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return {};
    }
    return s.mid(p);
}

bool neni_htm(const QString& s)
{
    return pripona_adresy(s).mid(1) != QLatin1String("htm");
}

QString nuly_pred_cislem(qint64 value, int width)
{
    const qsizetype k = width - QString::number(value).size();
    return k > 0 ? QString(k, QLatin1Char('0')) : QString();
}

QString zaklad_adresy(const QString& prvni_adresa)
{
    const qsizetype p = prvni_adresa.lastIndexOf(QLatin1Char('.'));
    const QString cislo = cislo_pred_priponou(prvni_adresa);
    if (p <= 0)
        return prvni_adresa;
    return prvni_adresa.left(p - cislo.size());
}

std::optional<qint32> cislo_z_textu(const QString& text)
{
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString chyba_prevodu(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString adresa_obrazku(const SerieAdres& serie, qint64 k)
{
    QString a = serie.zaklad_adresy;
    if (serie.delka_prvniho == serie.delka_posledniho)
        a += nuly_pred_cislem(k, serie.sirka_cisla);
    return a + QString::number(k) + serie.pripona;
}

QString nazev_obrazku(const QString& nazev, qint64 c, int D, const QString& pripona)
{
    return nazev + nuly_pred_cislem(c, D) + QString::number(c) + pripona;
}

QString cesta_souboru(const QString& slozka, const QString& nazev_souboru)
{
    return slozka + QLatin1Char('/') + nazev_souboru;
}

QString cislo_s_mezerami(qint64 n)
{
    const QString d = QString::number(n);
    if (d.size() <= 3)
        return d;
    QString out;
    int count = 0;
    for (qsizetype i = d.size() - 1; i >= 0; --i) {
        if (jeCislice(d[i]))
            out.prepend(d[i]);
        ++count;
        if (count == 3 && i != 0) {
            out.prepend(QLatin1Char(' '));
            count = 0;
        }
    }
    return out;
}

qint64 procenta_orezana(qint64 readed, qint64 total)
{
    if (total == 0)
        return 0;
    // 128-bit so that a size near the 64-bit limit cannot overflow times 100.
    return qint64((__int128(readed) * 100) / total);
}

qint64 procenta_zaokrouhlena(qint64 readed, qint64 total)
{
    if (total <= 0)
        return 0;
    const __int128 num = __int128(readed) * 100;
    const __int128 q = num / total;
    const __int128 r = num % total;
    const __int128 twice = 2 * r;
    if (twice > total || (twice == total && (q & 1)))
        return qint64(q + 1);
    return qint64(q);
}

qsizetype konec_hostitele(const QString& adresa)
{
    for (qsizetype i = delkaSchematu(adresa); i < adresa.size(); ++i) {
        const QChar c = adresa[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return i;
    }
    return adresa.size();
}

std::optional<SerieKdekoli> serie_kdekoli(const QString& adresa1, const QString& adresa2)
{
    if (adresa1 == adresa2)
        return std::nullopt;   // they differ in no number
    const qsizetype n1 = adresa1.size();
    const qsizetype n2 = adresa2.size();
    const qsizetype kratsi = std::min(n1, n2);
    qsizetype zacatek = 0;
    while (zacatek < kratsi && adresa1[zacatek] == adresa2[zacatek])
        ++zacatek;
    qsizetype konec = 0;   // characters the two share at the end, never overlapping the shared start
    while (konec < kratsi - zacatek && adresa1[n1 - 1 - konec] == adresa2[n2 - 1 - konec])
        ++konec;
    // The difference may be the inner digits of a longer number: 120 and 130.
    while (zacatek > 0 && jeCislice(adresa1[zacatek - 1]))
        --zacatek;
    while (konec > 0 && jeCislice(adresa1[n1 - konec]))
        --konec;

    const QString cislo1 = adresa1.mid(zacatek, n1 - konec - zacatek);
    const QString cislo2 = adresa2.mid(zacatek, n2 - konec - zacatek);
    if (!jenCislice(cislo1) || !jenCislice(cislo2))
        return std::nullopt;
    const qsizetype host = konec_hostitele(adresa1);
    if (zacatek <= host)
        return std::nullopt;
    const auto prvni = cislo_z_textu(cislo1);
    const auto posledni = cislo_z_textu(cislo2);
    if (!prvni || !posledni)
        return std::nullopt;

    SerieKdekoli s;
    s.pred = adresa1.left(zacatek);
    s.za = adresa1.mid(n1 - konec);
    s.prvni = *prvni;
    s.posledni = *posledni;
    s.delka_prvniho = int(cislo1.size());
    s.delka_posledniho = int(cislo2.size());
    s.pripona = priponaCesty(adresa1, host);
    return s;
}

QString adresa_kdekoli(const SerieKdekoli& s, qint64 k)
{
    QString a = s.pred;
    if (s.delka_prvniho == s.delka_posledniho)
        a += nuly_pred_cislem(k, s.delka_prvniho);
    return a + QString::number(k) + s.za;
}

QString ocistena_adresa(const QString& typed)
{
    return typed.trimmed();
}
