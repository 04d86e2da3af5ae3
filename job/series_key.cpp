/*
 * Derives what identifies a series (marked address, folder, base) and the shape of one run of it.
 * The key leaves the numbers themselves out, so runs over different ranges of one series get equal
 * keys as long as the numbers are written alike.
 */
#include "job/series_key.h"

#include "job/hledani_zadani.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString mark(int delkaPrvniho, int delkaPosledniho)
{
    // Counts 3 and 3 give "{000}", counts 1 and 2 give "{n}".
    if (delkaPrvniho > 0 && delkaPrvniho == delkaPosledniho)
        return QLatin1Char('{') + QString(delkaPrvniho, QLatin1Char('0')) + QLatin1Char('}');
    return QStringLiteral("{n}");
}

} // namespace

QString markedAddress(const SerieKdekoli& s)
{
    QString a = s.pred + mark(s.delka_prvniho, s.delka_posledniho);
    for (const SerieKdekoli::Misto& m : s.dalsi)
        a += m.pred + mark(m.delka_prvniho, m.delka_posledniho);
    return a + s.za;
}

QString folderKey(const QString& folder)
{
    // A relative folder is resolved against the current directory. Symbolic links are not
    // followed, so a link and its target remain two keys.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

std::optional<SeriesKey> seriesKey(const QString& adresa1, const QString& adresa2, const QString& folder,
                                   const QString& base)
{
    // As the search reads the fields: the first address says how numbers are written.
    const auto zadani = zadani_hledani(adresa1, adresa2);
    const auto* s = std::get_if<SerieKdekoli>(&zadani);
    if (!s)
        return std::nullopt;
    return SeriesKey{markedAddress(*s), folderKey(folder), base};
}

std::variant<SeriesShape, QString> seriesShape(const VstupyOkna& v, const std::optional<SerieKdekoli>& serie)
{
    const auto citac = cislo_z_textu(v.pocitat_obrazky_od);
    if (!citac)
        return chyba_prevodu(v.pocitat_obrazky_od);
    SeriesShape s;
    s.counterStart = *citac;
    s.width = std::clamp(v.delka_cisla, 1, 9);
    // Holds only until a series is found below; the addresses' own first number then replaces it.
    s.firstNumber = *citac;
    // The caller's series takes precedence, and the typed addresses are read only without one.
    const auto k = serie ? serie : serie_kdekoli(ocistena_adresa(v.adresa1), ocistena_adresa(v.adresa2));
    if (k) {
        s.firstNumber = k->prvni;
        s.descending = k->posledni < k->prvni;
    }
    return s;
}
