/*
 * Composes the sentences that report an update of a series: its progress, its result, and the
 * reasons it could not run or finish. The summary grows one string clause by clause, and
 * noNewImages shares its last two sentences. Those helpers return either nothing or a sentence
 * with a leading space, so callers append them unconditionally. Image numbers are spelled to the
 * series' width, while counts stay plain.
 */
#include "words/update_summary.h"

#include "words/failure_text.h"

#include "job/serie.h"
#include "words/souhrn.h"

#include <QStringList>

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
    // The leading space separates it from the sentence before: 2 gives " 2 smazané vynechány."
    return QStringLiteral(" %1 %2.")
        .arg(n)
        .arg(podle_poctu(n, "smazaný vynechán", "smazané vynechány", "smazaných vynecháno"));
}

namespace {

// The numbers that failed, as the series spells them; a long list cut short.
QString numbersText(const std::vector<qint64>& numbers, int width)
{
    // Five numbers are listed whole; with seven, the first five are followed by "…" as a sixth
    // item.
    constexpr size_t kShown = 5;
    QStringList out;
    for (size_t i = 0; i < numbers.size() && i < kShown; ++i)
        out << spelled(numbers[i], width);
    if (numbers.size() > kShown)
        out << QStringLiteral("…");
    return out.join(QStringLiteral(", "));
}

} // namespace

QString updateSummary(const UpdateOutcome& o)
{
    const qint64 n = o.freshSaved;
    QString text;
    // "Žádné nové obrázky" is used only if something else was saved. When nothing was saved at
    // all, the other branch says "Staženo 0 nových obrázků", and the failures or gaps follow.
    if (n == 0 && o.againSaved + o.refetchedSaved > 0)
        text = QStringLiteral("Žádné nové obrázky");
    else
        text = podle_poctu(n, "Stažen", "Staženy", "Staženo") + QStringLiteral(" %1 ").arg(n)
            + podle_poctu(n, "nový obrázek", "nové obrázky", "nových obrázků");
    // One new image shows just `from`; three from 121 to 123 show "(č. 121–123)". With none, both
    // fields are left unread.
    if (n == 1)
        text += QStringLiteral(" (č. %1)").arg(spelled(o.from, o.numberWidth));
    else if (n > 1)
        text += QStringLiteral(" (č. %1–%2)").arg(spelled(o.from, o.numberWidth), spelled(o.to, o.numberWidth));
    // Joined by a semicolon, this belongs to the first sentence, so the full stop must come after
    // it.
    if (o.refetchedSaved > 0)
        text += QStringLiteral("; %1 ").arg(o.refetchedSaved)
            + podle_poctu(o.refetchedSaved, "smazaný stažen znovu", "smazané staženy znovu", "smazaných staženo znovu");
    text += QLatin1Char('.');
    // Images that failed last time get a sentence of their own, and its relative pronoun must
    // agree too: "1 obrázek, který", "2 obrázky, které".
    if (o.againSaved > 0)
        text += QStringLiteral(" %1 také %2 %3, %4 se minule nepodařilo stáhnout.")
                    .arg(podle_poctu(o.againSaved, "Stažen", "Staženy", "Staženo"))
                    .arg(o.againSaved)
                    .arg(obrazku(o.againSaved))
                    .arg(podle_poctu(o.againSaved, "který", "které", "které"));
    if (o.failed > 0) {
        text += QStringLiteral(" %1 %2 se nepodařilo stáhnout").arg(o.failed).arg(obrazku(o.failed));
        // The count comes from `failed` and the list from `failedNumbers`; an empty list drops the
        // brackets but keeps the count.
        if (!o.failedNumbers.empty())
            text += QStringLiteral(" (č. %1)").arg(numbersText(o.failedNumbers, o.numberWidth));
        text += QLatin1Char('.');
    }
    if (o.gaps > 0)
        text += QStringLiteral(" %1 %2 na serveru chybí.").arg(o.gaps).arg(obrazku(o.gaps));
    // Both tails start with a space and must come after the full stop of the sentence before them.
    return text + deletedSkippedText(o.deletedSkipped) + historyUnreadText(o.historyUnread);
}

QString historyUnreadText(bool unread)
{
    if (!unread)
        return {};
    return QStringLiteral(" Historii sérií se nepodařilo přečíst, co už je staženo, se určilo podle souborů ve složce.");
}

QString namesContradictHistory(const QString& base, int width, qint64 counterStart)
{
    return QStringLiteral("Tuto sérii má historie uloženou pod názvem „%1“, s délkou čísla %2 a počítadlem od %3. "
                          "Zadané názvy souborů s tím nesouhlasí: vynechte je, nebo zadejte tyto.")
        .arg(base)
        .arg(width)
        .arg(counterStart);
}

QString noNewImages(qint64 last, int numberWidth, qint64 deletedSkipped, bool historyUnread)
{
    return QStringLiteral("Žádné nové obrázky. Poslední je stále č. %1.").arg(spelled(last, numberWidth))
        + deletedSkippedText(deletedSkipped) + historyUnreadText(historyUnread);
}

QString filesMisfitText(qint64 furthest, qint64 end, int numberWidth, bool commandLine)
{
    // The numbers fill only the first literal; the advice is appended afterwards and names either
    // the options or the window's fields, depending on where the user typed them.
    return QStringLiteral("Soubory ve složce k této sérii nesedí: podle zadaných jmen sahají po č. %1, "
                          "ale server končí č. %2. ")
               .arg(spelled(furthest, numberWidth), spelled(end, numberWidth))
        + (commandLine ? QStringLiteral("Zadejte počítadlo (-c) a název souborů (-n), se kterými byly staženy.")
                       : QStringLiteral("Zadejte „Počítat obrázky od“ a „Název souboru“, se kterými byly staženy."));
}

QString seriesBusyText(qint64 pid)
{
    return QStringLiteral("Tato série se právě stahuje v jiném procesu (PID %1).").arg(pid);
}

QString updateAskingText(const QString& number)
{
    return QStringLiteral("Hledají se nové obrázky: zkouší se číslo %1").arg(number);
}

QString updateFailedText(const EndSearchOutcome& o)
{
    if (o.end == EndSearchOutcome::End::FirstMissing)
        return QStringLiteral("První obrázek na serveru není.");
    // The "\r" parts the general sentence from the reason. `o.reason` is used only here, after
    // FirstMissing has been dealt with.
    return QStringLiteral("Nové obrázky se nepodařilo najít.\r%1").arg(failure_text(o.reason));
}
