#include "job/series_key.h"

#include "job/hledani_zadani.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString mark(int delkaPrvniho, int delkaPosledniho)
{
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
