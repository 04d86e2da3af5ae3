/*
 * Chooses the box that ends a job from its outcome. closingBox asks closingText for kind and text,
 * which leaves a finished job to finished(), and then decides whether saving the copies is
 * offered.
 */
#include "words/job_closing.h"

#include "words/souhrn.h"
#include "words/update_summary.h"
#include "words/failure_text.h"

namespace {

ClosingBox box(bool error, const QString& text)
{
    return {error ? ClosingBox::Kind::Error : ClosingBox::Kind::Information, text};
}

// Declared ahead because closingBox uses it before its definition in the second unnamed namespace,
// which is the same one.
ClosingBox closingText(const JobOutcome& o);

ClosingBox finished(const JobOutcome& o)
{
    // An update with nothing saved and nothing failed is no error.
    if (o.update)
        return box(o.saved == 0 && o.update->failed > 0, updateSummary(*o.update));
    if (o.failed == 0) {
        QString text = QStringLiteral("Všechny obrázky byly staženy.");
        if (o.copies > 0)
            text += QLatin1Char('\n') + kopie_obrazku(o.copies);
        return box(false, text);
    }
    QString text = souhrn_ulohy(o.saved, o.failed);
    if (o.first) {
        const QString why = failure_text(o.first->reason);
        if (!why.isEmpty())
            text += QLatin1Char('\n') + prvni_duvod(o.first->name, why, o.failed - 1);
    }
    if (o.copies > 0)
        text += QLatin1Char('\n') + kopie_obrazku(o.copies);
    // Partial success stays information: 3 saved and 2 failed is no error, 0 saved and 2 failed
    // is.
    return box(o.saved == 0, text);
}

} // namespace

QString saveCopiesButton()
{
    return QStringLiteral("Uložit i stejné");
}

ClosingBox closingBox(const JobOutcome& o)
{
    ClosingBox b = closingText(o);
    // A stopped job has kind None, so it offers nothing even when copies were met.
    b.offerCopies = o.copies > 0 && b.kind != ClosingBox::Kind::None;
    return b;
}

namespace {

ClosingBox closingText(const JobOutcome& o)
{
    switch (o.end) {
    case JobOutcome::End::Finished: return finished(o);
    case JobOutcome::End::Failed: {
        QString text = QStringLiteral("Při stahování nastala chyba.");
        const QString why = o.first ? failure_text(o.first->reason) : QString();
        if (!why.isEmpty())
            text += QLatin1Char('\n') + why;
        return box(true, text);
    }
    case JobOutcome::End::Stopped:
    case JobOutcome::End::NotStarted: return {};
    }
    return {};
}

} // namespace
