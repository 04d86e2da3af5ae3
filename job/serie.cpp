#include "job/serie.h"

#include <QRegularExpression>

namespace {

bool jeCislice(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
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

std::optional<SerieKdekoli> serie_kdekoli(const QString& a1, const QString& a2)
{
    const qsizetype scheme = a1.indexOf(QLatin1String("://"));
    const qsizetype hostEnd = a1.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
    if (hostEnd < 0)
        return std::nullopt;
    const qsizetype n1 = a1.size(), n2 = a2.size();
    qsizetype p = 0;
    while (p < n1 && p < n2 && a1[p] == a2[p])
        ++p;
    qsizetype q = 0;
    while (q < n1 - p && q < n2 - p && a1[n1 - 1 - q] == a2[n2 - 1 - q])
        ++q;
    while (p > 0 && jeCislice(a1[p - 1]))
        --p;
    while (q > 0 && jeCislice(a1[n1 - q]))
        --q;
    if (p <= hostEnd)
        return std::nullopt;
    const QString c1 = a1.mid(p, n1 - q - p), c2 = a2.mid(p, n2 - q - p);
    if (c1.isEmpty() || c2.isEmpty())
        return std::nullopt;
    for (const QString& c : {c1, c2})
        for (QChar ch : c)
            if (!jeCislice(ch))
                return std::nullopt;
    const auto v1 = cislo_z_textu(c1), v2 = cislo_z_textu(c2);
    if (!v1 || !v2)
        return std::nullopt;
    SerieKdekoli s;
    s.pred = a1.left(p);
    s.za = a1.mid(n1 - q);
    s.prvni = *v1;
    s.posledni = *v2;
    s.delka_prvniho = int(c1.size());
    s.delka_posledniho = int(c2.size());
    QString cesta = a1;
    const qsizetype query = cesta.indexOf(QRegularExpression(QStringLiteral("[?#]")), hostEnd);
    if (query >= 0)
        cesta.truncate(query);
    const QString posledni = cesta.mid(cesta.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = posledni.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < posledni.size() - 1)
        s.pripona = posledni.mid(dot);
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
