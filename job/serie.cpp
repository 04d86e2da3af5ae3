#include "job/serie.h"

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
