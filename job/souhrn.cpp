/*
 * Builds the Czech sentence closing a job: one classification of the count picks both participle
 * and noun, so the two agree.
 */
#include "job/souhrn.h"

namespace {

enum class Tvar { Jeden, Par, Mnoho };

Tvar tvar(qint64 n)
{
    if (n == 1)
        return Tvar::Jeden;
    if (n >= 2 && n <= 4)
        return Tvar::Par;
    // Zero, negatives and compounds such as 22 land here too: the whole number is compared, not
    // its last digit.
    return Tvar::Mnoho;
}

} // namespace

QString obrazku(qint64 n)
{
    switch (tvar(n)) {
    case Tvar::Jeden:
        return QStringLiteral("obrázek");
    case Tvar::Par:
        return QStringLiteral("obrázky");
    case Tvar::Mnoho:
        break;
    }
    return QStringLiteral("obrázků");
}

QString souhrn_ulohy(qint64 ulozeno, qint64 selhalo)
{
    // The participle agrees with the count: stažen obrázek, staženy obrázky, staženo obrázků.
    const QString stazeno = tvar(ulozeno) == Tvar::Jeden ? QStringLiteral("Stažen")
        : tvar(ulozeno) == Tvar::Par                     ? QStringLiteral("Staženy")
                                                         : QStringLiteral("Staženo");
    // Each arg() fills the lowest marker left, so the calls keep the sentence's order: 0 and 5
    // give "Staženo 0 obrázků, 5 obrázků se nepodařilo stáhnout."
    return QStringLiteral("%1 %2 %3, %4 %5 se nepodařilo stáhnout.")
        .arg(stazeno)
        .arg(ulozeno)
        .arg(obrazku(ulozeno))
        .arg(selhalo)
        .arg(obrazku(selhalo));
}
