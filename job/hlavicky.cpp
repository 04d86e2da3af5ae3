/*
 * Turns the user's header text into name and value pairs, and those into lines for libcurl.
 * Parsing stops at the first refused line, and its error replaces whatever was gathered so far.
 * The control character check is shared with the agent string.
 */
#include "job/hlavicky.h"

namespace {

const QStringList kRamcove = {QStringLiteral("Host"), QStringLiteral("Content-Length"),
                              QStringLiteral("Transfer-Encoding"), QStringLiteral("Connection")};

// ASCII only, so an accented letter fails; so does an empty name, as in a line ":x".
bool je_token(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || QStringLiteral("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// A tab is let through; a carriage return or line feed, which would break the header line, is not.
bool ma_ridici_znak(const QString& s)
{
    for (QChar c : s)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return true;
    return false;
}

RozlozeneHlavicky chyba(int radek, const QString& proc)
{
    return {{}, QStringLiteral("Další hlavičky, řádek %1: %2").arg(radek).arg(proc)};
}

} // namespace

RozlozeneHlavicky rozloz_hlavicky(const QString& text)
{
    RozlozeneHlavicky r;
    const QStringList radky = text.split(QLatin1Char('\n'));
    for (int i = 0; i < radky.size(); ++i) {
        // Trimming also drops the carriage return that a CRLF text leaves after the split.
        const QString radek = radky[i].trimmed();
        if (radek.isEmpty())
            continue;
        // Only the first colon divides: "X-A: b:c" gives the name "X-A" and the value "b:c".
        const int dvojtecka = radek.indexOf(QLatin1Char(':'));
        if (dvojtecka < 0)
            return chyba(i + 1, QStringLiteral("chybí dvojtečka za názvem hlavičky."));
        const QString nazev = radek.left(dvojtecka).trimmed();
        const QString hodnota = radek.mid(dvojtecka + 1).trimmed();
        if (!je_token(nazev))
            return chyba(i + 1, QStringLiteral("název hlavičky smí mít jen písmena, číslice a znaky !#$%&'*+-.^_`|~."));
        // Compared without case, since HTTP header names ignore it: "host" is refused like "Host".
        for (const QString& r : kRamcove)
            if (nazev.compare(r, Qt::CaseInsensitive) == 0)
                return chyba(i + 1, QStringLiteral("hlavičku %1 program posílá sám.").arg(r));
        if (ma_ridici_znak(hodnota))
            return chyba(i + 1, QStringLiteral("hodnota obsahuje řídicí znak."));
        r.hlavicky.append({nazev, hodnota});
    }
    return r;
}

QStringList hlavicky_pro_curl(const QList<Hlavicka>& hlavicky)
{
    QStringList out;
    for (const Hlavicka& h : hlavicky)
        out << (h.hodnota.isEmpty() ? h.nazev + QLatin1Char(';') : h.nazev + QStringLiteral(": ") + h.hodnota);
    return out;
}

std::optional<QString> chyba_agenta(const QString& agent)
{
    if (ma_ridici_znak(agent))
        return QStringLiteral("Identifikace programu (User-Agent) obsahuje řídicí znak.");
    return std::nullopt;
}
