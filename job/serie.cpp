/*
 * Reads one or two typed addresses as a numbered series and writes the addresses and file names of
 * its images. An address is cut into alternating runs of digits and other text; two addresses make
 * a series when only digit runs after the host differ and these carry the same pair of numbers.
 * The series keeps the text around each place and the digit counts, from which adresa_kdekoli puts
 * an address together again. The functions share no state and do no I/O: a failure comes back as
 * nullopt, an empty text or an error message.
 */
#include "job/serie.h"

#include <algorithm>

namespace {

// ASCII digits only. QChar::isDigit would also accept the digits of other scripts, which
// QString::number would never write back into an address.
bool jeCislice(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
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
    // Starting at the host's end keeps a dot in the host from being taken for an extension when
    // the address has no path.
    QStringView cesta = QStringView(a).mid(konecHostitele);
    const auto dotaz = std::find_if(cesta.begin(), cesta.end(),
                                    [](QChar c) { return c == QLatin1Char('?') || c == QLatin1Char('#'); });
    // The cut comes before the search for "/", because a query may itself contain slashes and
    // dots.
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
    // Walks left from the dot to the first character that is no digit. For "a12.jpg" the dot is at
    // 3, i stops at 0, and mid(1, 2) gives "12".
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
    // Keeps s[n - 5] in range; a bare ".jpg" is therefore no name with an extension.
    if (n < 5)
        return false;
    return s[n - 4] == QLatin1Char('.') || s[n - 5] == QLatin1Char('.');
}

QString pripona_adresy(const QString& s)
{
    const qsizetype p = s.lastIndexOf(QLatin1Char('.'));
    if (p < 0)
        return {};
    // A separator after the last dot means that the dot belongs to a folder or the host. A query
    // is not cut off here, unlike in priponaCesty: "a.jpg?x=1" gives ".jpg?x=1".
    for (qsizetype i = p + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return {};
    }
    return s.mid(p);
}

bool neni_htm(const QString& s)
{
    // Case counts, so "HTM" passes as not htm, and so does an address without any extension.
    return pripona_adresy(s).mid(1) != QLatin1String("htm");
}

QString nuly_pred_cislem(qint64 value, int width)
{
    // Only the zeros are returned, not the number: 7 at width 3 gives "00". A number wider than
    // the width gets none and is never shortened.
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
    // Empty text and values above 2147483647 clear ok and become nullopt. Leading zeros do not
    // matter: "007" is 7.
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
    // Equal digit counts mean fixed-width numbering (08 to 12), unequal ones numbers that grow
    // freely (8 to 12), which must get no zeros.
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
        // For "123456" the second group is full exactly at i == 0; without that test the result
        // would begin with a space.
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
    // Whole-number rounding: twice the remainder is compared with total, and a tie goes to the
    // even quotient. 1 of 200 is 0.5 and gives 0; 3 of 200 is 1.5 and gives 2.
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
    // The scan starts behind the scheme, or the slashes of "://" would end the host at once.
    for (qsizetype i = delkaSchematu(adresa); i < adresa.size(); ++i) {
        const QChar c = adresa[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return i;
    }
    return adresa.size();
}

namespace {

// A run of decimal digits, or of anything else.
struct Beh {
    qsizetype od = 0;
    qsizetype delka = 0;
    bool cislice = false;
};

// The runs alternate in kind and cover the whole text without gaps: "img01.jpg" gives (0, 3), (3,
// 2) and (5, 4) as start and length.
std::vector<Beh> behy(const QString& a)
{
    std::vector<Beh> out;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool c = jeCislice(a[i]);
        // A new run starts with length 0; the increment below counts its first character.
        if (out.empty() || out.back().cislice != c)
            out.push_back({i, 0, c});
        ++out.back().delka;
    }
    return out;
}

// Both sides are kept because the offsets drift apart once a number gains a digit, as from img9 to
// img10.
struct Rozdil {
    Beh v1, v2;   // the same run in the first and in the last address
};

// The runs of digits in which the addresses differ, when all else is the
// same text; nullopt when they differ in anything but digits.
std::optional<std::vector<Rozdil>> lisici_se_cisla(const QString& a1, const QString& a2)
{
    const auto b1 = behy(a1), b2 = behy(a2);
    if (b1.size() != b2.size())
        return std::nullopt;
    std::vector<Rozdil> out;
    for (size_t i = 0; i < b1.size(); ++i) {
        const QStringView t1 = QStringView(a1).mid(b1[i].od, b1[i].delka);
        const QStringView t2 = QStringView(a2).mid(b2[i].od, b2[i].delka);
        if (b1[i].cislice != b2[i].cislice)
            return std::nullopt;
        // Compared as text, so "01" and "1" count as differing although their values are equal.
        if (t1 == t2)
            continue;
        if (!b1[i].cislice)
            return std::nullopt;
        out.push_back({b1[i], b2[i]});
    }
    return out;
}

} // namespace

std::optional<SerieKdekoli> serie_kdekoli(const QString& adresa1, const QString& adresa2)
{
    const auto rozdily = lisici_se_cisla(adresa1, adresa2);
    // Two identical addresses have no differing run and so make no series.
    if (!rozdily || rozdily->empty())
        return std::nullopt;
    const qsizetype host = konec_hostitele(adresa1);
    std::optional<qint32> prvni, posledni;
    for (const Rozdil& r : *rozdily) {
        // host is the index just past the host, so a differing run in the host or its port starts
        // below it and rules the series out.
        if (r.v1.od <= host)
            return std::nullopt;
        const auto p1 = cislo_z_textu(adresa1.mid(r.v1.od, r.v1.delka));
        const auto p2 = cislo_z_textu(adresa2.mid(r.v2.od, r.v2.delka));
        if (!p1 || !p2)
            return std::nullopt;
        // Every place goes from the same number to the same number.
        if (prvni && (*prvni != *p1 || *posledni != *p2))
            return std::nullopt;
        prvni = p1;
        posledni = p2;
    }

    const Rozdil& r0 = rozdily->front();
    SerieKdekoli s;
    s.pred = adresa1.left(r0.v1.od);
    s.prvni = *prvni;
    s.posledni = *posledni;
    s.delka_prvniho = int(r0.v1.delka);
    s.delka_posledniho = int(r0.v2.delka);
    // konec is the end of the last place taken, always in the first address. For …/001/img001.jpg
    // the first place ends before "/img", which becomes the pred of the second place, and ".jpg"
    // is left for za.
    qsizetype konec = r0.v1.od + r0.v1.delka;
    for (size_t i = 1; i < rozdily->size(); ++i) {
        const Rozdil& r = (*rozdily)[i];
        s.dalsi.push_back({adresa1.mid(konec, r.v1.od - konec), int(r.v1.delka), int(r.v2.delka)});
        konec = r.v1.od + r.v1.delka;
    }
    s.za = adresa1.mid(konec);
    s.pripona = priponaCesty(adresa1, host);
    return s;
}

bool lisi_se_na_vice_mistech(const QString& adresa1, const QString& adresa2)
{
    const auto rozdily = lisici_se_cisla(adresa1, adresa2);
    // Folder 1 to 2 with image 5 to 7 is such a case: two runs differ, but not by the same pair of
    // numbers.
    return rozdily && rozdily->size() > 1 && !serie_kdekoli(adresa1, adresa2);
}

SerieDvouAdres serie_dvou_adres(const QString& adresa1, const QString& adresa2)
{
    // A number in several places: each of them changes. Otherwise addresses
    // that differ in several places, or outside their numbers (another host,
    // folder, name or query), are two series, never a range.
    auto s = serie_kdekoli(adresa1, adresa2);
    if (s && !s->dalsi.empty())
        return {std::move(s), {}};
    if (lisi_se_na_vice_mistech(adresa1, adresa2) || addressesDifferOutsideNumbers(adresa1, adresa2))
        return {std::nullopt, QStringLiteral("Adresy se liší na více místech; není jasné, které číslo se má měnit.")};
    // Also reached with neither a series nor an error: for identical addresses, or when the single
    // differing number does not fit 32 bits.
    return {std::move(s), {}};
}

bool addressesDifferOutsideNumbers(const QString& adresa1, const QString& adresa2)
{
    // Lowers only what comes before the path; the path and query keep their case and must match
    // exactly outside the digits.
    auto hostLowered = [](const QString& a) {
        const qsizetype host = konec_hostitele(a);
        return a.left(host).toLower() + a.mid(host);
    };
    // The host's end is measured again on this lowered text, because the offsets of the runs refer
    // to it.
    const QString a1 = hostLowered(adresa1);
    const auto rozdily = lisici_se_cisla(a1, hostLowered(adresa2));
    if (!rozdily)
        return true;
    // A number in the host names another server, not another image.
    const qsizetype host = konec_hostitele(a1);
    return std::any_of(rozdily->begin(), rozdily->end(), [host](const Rozdil& r) { return r.v1.od < host; });
}

std::optional<SerieKdekoli> serie_prvni_adresy(const QString& adresa1)
{
    const qsizetype host = konec_hostitele(adresa1);
    const auto b = behy(adresa1);
    const QString pripona = priponaCesty(adresa1, host);
    // The path's extension: the dot after the last "/" and before any query.
    qsizetype tecka = -1;
    if (!pripona.isEmpty()) {
        const qsizetype dotaz = [&] {
            for (qsizetype i = host; i < adresa1.size(); ++i)
                if (adresa1[i] == QLatin1Char('?') || adresa1[i] == QLatin1Char('#'))
                    return i;
            return adresa1.size();
        }();
        // Searching backwards from just before the query passes over dots in the query. A
        // non-empty pripona guarantees that the path's last segment has a dot to find.
        tecka = adresa1.lastIndexOf(QLatin1Char('.'), dotaz - 1);
    }
    const Beh* vybrany = nullptr;
    for (const Beh& r : b) {
        if (!r.cislice || r.od <= host)
            continue;
        // A run that touches the extension's dot wins at once; otherwise later runs replace
        // earlier ones. In /2024/img012.jpg?size=800 that picks 012, and the break keeps 800 from
        // replacing it. In /5/photo.jpg?id=42 no run touches the dot, so 42 stays.
        if (tecka >= 0 && r.od + r.delka == tecka) {
            vybrany = &r;
            break;
        }
        vybrany = &r;   // the last one so far
    }
    if (!vybrany)
        return std::nullopt;
    const auto cislo = cislo_z_textu(adresa1.mid(vybrany->od, vybrany->delka));
    if (!cislo)
        return std::nullopt;
    SerieKdekoli s;
    s.pred = adresa1.left(vybrany->od);
    s.za = adresa1.mid(vybrany->od + vybrany->delka);
    s.prvni = s.posledni = *cislo;
    // Equal counts make adresa_kdekoli keep the zeros: 012 is followed by 013, while 9 simply
    // grows to 10.
    s.delka_prvniho = s.delka_posledniho = int(vybrany->delka);
    s.pripona = pripona;
    return s;
}

QString adresa_kdekoli(const SerieKdekoli& s, qint64 k)
{
    // Each place decides on its own padding. With digit counts 3 and 3 in the folder but 1 and 2
    // in the name, number 7 is written as 007 and as 7.
    auto cislo = [k](int delka_prvniho, int delka_posledniho) {
        const QString zeros = delka_prvniho == delka_posledniho ? nuly_pred_cislem(k, delka_prvniho) : QString();
        return zeros + QString::number(k);
    };
    QString a = s.pred + cislo(s.delka_prvniho, s.delka_posledniho);
    for (const SerieKdekoli::Misto& m : s.dalsi)
        a += m.pred + cislo(m.delka_prvniho, m.delka_posledniho);
    return a + s.za;
}

QString ocistena_adresa(const QString& typed)
{
    return typed.trimmed();
}

QString jmeno_souboru(const QString& cesta)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole text.
    return cesta.mid(cesta.lastIndexOf(QLatin1Char('/')) + 1);
}
