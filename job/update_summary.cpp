/*
 * Words the outcome of an update as Czech sentences, each count choosing its own word forms. The
 * sentence on new images is there even for zero; those on retried, failed and deleted ones follow
 * only when their counts are positive. Each of these brings its own leading space, so they can
 * simply be appended.
 */
#include "job/update_summary.h"

#include "job/serie.h"
#include "job/souhrn.h"

namespace {

// The three Czech forms after a count: 1, 2–4, and 0 or 5 and more.
QString form(qint64 n, const char* one, const char* few, const char* many)
{
    if (n == 1)
        return QString::fromUtf8(one);
    if (n >= 2 && n <= 4)
        return QString::fromUtf8(few);
    return QString::fromUtf8(many);
}

QString spelled(qint64 n, int width)
{
    return nuly_pred_cislem(n, width) + QString::number(n);
}

} // namespace

QString deletedSkippedText(qint64 n)
{
    // Empty for zero, so callers append the result without testing the count.
    if (n <= 0)
        return {};
    return QStringLiteral(" %1 %2.").arg(n).arg(form(n, "smazaný vynechán", "smazané vynechány", "smazaných vynecháno"));
}

QString updateSummary(const UpdateOutcome& o)
{
    const qint64 n = o.freshSaved;
    QString text = form(n, "Stažen", "Staženy", "Staženo") + QStringLiteral(" %1 ").arg(n)
        + form(n, "nový obrázek", "nové obrázky", "nových obrázků");
    // One image gets a single number, several a range; with none, from and to mean nothing and are
    // not read.
    if (n == 1)
        text += QStringLiteral(" (č. %1)").arg(spelled(o.from, o.numberWidth));
    else if (n > 1)
        text += QStringLiteral(" (č. %1–%2)").arg(spelled(o.from, o.numberWidth), spelled(o.to, o.numberWidth));
    text += QLatin1Char('.');
    // The relative pronoun agrees as well: 1 takes "který", 3 "které".
    if (o.againSaved > 0)
        text += QStringLiteral(" %1 také %2 %3, %4 se minule nepodařilo stáhnout.")
                    .arg(form(o.againSaved, "Stažen", "Staženy", "Staženo"))
                    .arg(o.againSaved)
                    .arg(obrazku(o.againSaved))
                    .arg(form(o.againSaved, "který", "které", "které"));
    if (o.failed > 0)
        text += QStringLiteral(" %1 %2 se nepodařilo stáhnout.").arg(o.failed).arg(obrazku(o.failed));
    return text + deletedSkippedText(o.deletedSkipped);
}

QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped)
{
    return QStringLiteral("Žádné nové obrázky. Poslední je stále č. %1.").arg(spelled(last, numberWidth))
        + deletedSkippedText(deletedSkipped);
}
