/*
 * Builds the Czech sentences for the folder check's counts, each inflected word chosen by the
 * number it belongs to.
 */
#include "check/check_summary.h"

#include "words/souhrn.h"

QString checkedCount(qint64 n)
{
    return QStringLiteral("%1 %2 %3.")
        .arg(podle_poctu(n, "Zkontrolován", "Zkontrolovány", "Zkontrolováno"))
        .arg(n)
        .arg(podle_poctu(n, "soubor", "soubory", "souborů"));
}

QString checkSummary(const CheckCounts& c)
{
    const qint64 n = c.total();
    // Verb and noun follow the total (117 + 2 + 1 = 120), the adjectives their own counts; zero
    // counts are printed too.
    return QStringLiteral("%1 %2 %3: %4 v pořádku, %5 %6, %7 %8.")
        .arg(podle_poctu(n, "Zkontrolován", "Zkontrolovány", "Zkontrolováno"))
        .arg(n)
        .arg(podle_poctu(n, "soubor", "soubory", "souborů"))
        .arg(c.ok)
        .arg(c.damaged)
        .arg(podle_poctu(c.damaged, "poškozený", "poškozené", "poškozených"))
        .arg(c.placeholders)
        .arg(podle_poctu(c.placeholders, "zástupný", "zástupné", "zástupných"));
}
