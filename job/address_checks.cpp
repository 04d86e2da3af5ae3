/*
 * Tests run in a fixed order and the first that fails gives the returned sentence; nullopt means
 * all of them passed.
 */
#include "job/address_checks.h"

#include "job/serie.h"

std::optional<QString> addressFault(const QString& first, const QString& second, bool firstNumbered,
                                    bool lastNumbered)
{
    const QString noNumber = QStringLiteral("Nebylo nalezeno pořadové číslo u obrázků.");
    if (!ma_priponu(first) || !neni_htm(first) || cislo_pred_priponou(first).isEmpty())
        return QStringLiteral("První adresa není platná.");
    if (!firstNumbered)
        return noNumber;
    // Reached only once the first address is valid and numbered, so "a.jpg" typed twice reports an
    // invalid first address, not equal ones.
    if (first == second)
        return QStringLiteral("Adresy jsou stejné.");
    if (!ma_priponu(second) || cislo_pred_priponou(second).isEmpty())
        return QStringLiteral("Druhá adresa není platná.");
    if (pripona_adresy(first) != pripona_adresy(second))
        return QStringLiteral("Přípony souborů jsou rozdílné.");
    if (!lastNumbered)
        return noNumber;
    return std::nullopt;
}
