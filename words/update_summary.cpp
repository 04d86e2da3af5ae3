#include "words/update_summary.h"

#include "words/failure_text.h"

#include "job/serie.h"
#include "words/souhrn.h"

namespace {

QString spelled(qint64 n, int width)
{
    return nuly_pred_cislem(n, width) + QString::number(n);
}

} // namespace

QString deletedSkippedText(qint64 n)
{
    if (n <= 0)
        return {};
    return QStringLiteral(" %1 %2.")
        .arg(n)
        .arg(podle_poctu(n, "smazaný vynechán", "smazané vynechány", "smazaných vynecháno"));
}

QString updateSummary(const UpdateOutcome& o)
{
    const qint64 n = o.freshSaved;
    QString text = podle_poctu(n, "Stažen", "Staženy", "Staženo") + QStringLiteral(" %1 ").arg(n)
        + podle_poctu(n, "nový obrázek", "nové obrázky", "nových obrázků");
    if (n == 1)
        text += QStringLiteral(" (č. %1)").arg(spelled(o.from, o.numberWidth));
    else if (n > 1)
        text += QStringLiteral(" (č. %1–%2)").arg(spelled(o.from, o.numberWidth), spelled(o.to, o.numberWidth));
    text += QLatin1Char('.');
    if (o.againSaved > 0)
        text += QStringLiteral(" %1 také %2 %3, %4 se minule nepodařilo stáhnout.")
                    .arg(podle_poctu(o.againSaved, "Stažen", "Staženy", "Staženo"))
                    .arg(o.againSaved)
                    .arg(obrazku(o.againSaved))
                    .arg(podle_poctu(o.againSaved, "který", "které", "které"));
    if (o.failed > 0)
        text += QStringLiteral(" %1 %2 se nepodařilo stáhnout.").arg(o.failed).arg(obrazku(o.failed));
    return text + deletedSkippedText(o.deletedSkipped);
}

QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped)
{
    return QStringLiteral("Žádné nové obrázky. Poslední je stále č. %1.").arg(spelled(last, numberWidth))
        + deletedSkippedText(deletedSkipped);
}

QString updateAskingText(const QString& number)
{
    return QStringLiteral("Hledají se nové obrázky: zkouší se číslo %1").arg(number);
}

QString updateFailedText(const EndSearchOutcome& o)
{
    if (o.end == EndSearchOutcome::End::FirstMissing)
        return QStringLiteral("První obrázek na serveru není.");
    return QStringLiteral("Nové obrázky se nepodařilo najít.\r%1").arg(failure_text(o.reason));
}
