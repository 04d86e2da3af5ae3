// How each image ends, and how the job ends: its outcome, told to the
// observers, and the first image's preview.

#include "job/download_job.h"

#include <QFile>

#include <algorithm>

namespace {

ImageStatus failed_status(const FailureReason& why, const ReplyFacts& reply)
{
    if (reply.copy)
        return ImageStatus::Copy;
    if (why.kind == FailureReason::Kind::PlaceholderRedirect)
        return ImageStatus::Placeholder;
    return reply.missing ? ImageStatus::Missing : ImageStatus::Failed;
}

} // namespace

std::optional<QString> DownloadJob::HTTPGet1DoneFile(int slot, const QString& FileName, qint64 FileSize,
                                                     const ReplyFacts& reply)
{
    if (!bezici(slot))
        return std::nullopt;
    const Bezici b = *m_sloty[size_t(slot)];
    m_sloty[size_t(slot)].reset();
    stav.soubor_rozpracovan = false;
    if (FileSize > 0) {
        m_vysledky.numberSaved(b.radek.cislo, FileName);
        if (reply.fingerprint != 0)
            m_vysledky.bodyOf(b.radek.radek, {reply.fingerprint, FileSize, b.radek.cislo, b.byl_tam});
    }
    // The file's own size: an empty body never reports progress, and a body
    // that came compressed is larger on disk than on the wire. An empty body:
    // the server has nothing under that number.
    m_vysledky.saved(b.radek.radek, FileName, FileSize > 0, FileSize);
    stav.posledni_velikost = FileSize;
    stav.celkem_bajtu += FileSize;
    ImageEvent e = udalost(b, FileSize > 0 ? ImageStatus::Saved : ImageStatus::Empty);
    e.file = FileName;
    e.bytes = FileSize;
    e.total = b.celkem;
    e.reply = reply;
    oznam(e);
    return dokonceni();
}

std::optional<QString> DownloadJob::HTTPGet1Error(int slot, const FailureReason& why, const ReplyFacts& reply)
{
    if (!bezici(slot))
        return std::nullopt;
    const Bezici b = *m_sloty[size_t(slot)];
    const JobRow r = b.radek;
    m_sloty[size_t(slot)].reset();
    ImageEvent e = udalost(b, failed_status(why, reply));
    if (m_aktualizace) {
        if (e.status == ImageStatus::Failed)
            m_selhala.push_back(e.number);
        else
            ++m_mezery;   // a gap in the series, known as one from now on
    }
    e.reason = why;
    e.reply = reply;
    if (reply.copy) {
        // Its picture is in the folder under the earlier number: the job
        // goes on, and the copy can still be saved with no new request.
        m_vysledky.copied({r.radek, r.cislo, why.number, b.soubor});
        m_vysledky.bodyOf(r.radek, {reply.fingerprint, 0, r.cislo, false});
        oznam(e);
        return dokonceni();
    }
    m_vysledky.failed(r.radek, jmeno_souboru(b.soubor), why);
    oznam(e);
    if (m_nastaveni.on_error == Nastaveni::PriChybe::Preskocit)
        return dokonceni();
    // As one at a time would: the images before the failed one are still
    // saved, those after it are not. None goes on behind the box.
    zastav_za(r.radek);
    zrus_predem();
    if (!m_konci || r.radek < m_konci->radek)
        m_konci = Selhani{r.radek, jmeno_souboru(b.soubor), why};
    return dokonceni();
}

void DownloadJob::konec(JobOutcome::End end)
{
    JobOutcome o = m_vysledky.outcome(stav.pocet);
    o.end = end;
    if (end == JobOutcome::End::Failed && m_konci)
        o.first = JobOutcome::Failure{m_konci->radek, m_konci->jmeno, m_konci->duvod};
    if (m_aktualizace && end == JobOutcome::End::Finished)
        o.update = souhrn_aktualizace();
    for (JobObserver* observer : m_observers)
        observer->jobEnded(o);
}

std::optional<QString> DownloadJob::konec_s_chybou()
{
    stav.soubor_rozpracovan = false;
    stav.zastavit = false;
    stav.stahovani_bezi = false;
    konec(JobOutcome::End::Failed);
    m_konci.reset();
    view.zamknout_vstupy(false);
    return std::nullopt;
}

void DownloadJob::zastupne_na_konci()
{
    if (!m_nastaveni.placeholders)
        return;
    const qint64 last = stav.pocet;
    const auto body = m_vysledky.body(last);
    if (!body || body->fingerprint == 0)
        return;
    qint64 first = last;
    while (first > 1) {
        const auto before = m_vysledky.body(first - 1);
        if (!before || !before->sameAs(*body))
            break;
        --first;
    }
    if (first == last)
        return;
    const FailureReason why = FailureReason::of(Failure::SharedPlaceholder);
    for (qint64 radek = first; radek <= last; ++radek) {
        const JobRow r = m_plan.row(radek);
        const auto mine = m_vysledky.body(radek);
        const auto file = m_vysledky.placeholder(radek);
        // A file that took an older one's place stays: the older one is gone.
        if (file && mine && !mine->replacedOlder)
            QFile::remove(*file);
        ImageEvent e = udalost(r, ImageStatus::Placeholder);
        if (file)
            e.file = *file;
        e.reason = why;
        e.reply.missing = true;
        e.again = true;
        e.reply.fingerprint = body->fingerprint;
        oznam(e);
    }
}

std::optional<QString> DownloadJob::konec_ulohy()
{
    zastupne_na_konci();
    stav.stahovani_bezi = false;
    stav.zastavit = false;
    konec(JobOutcome::End::Finished);
    stav.slozka_vysledku = m_plan.slozka;
    view.zamknout_vstupy(false);
    // The first image saved; none when every one failed.
    if (const auto prvni = m_vysledky.firstFile())
        return view.nahled_souboru(*prvni);
    return std::nullopt;
}

UpdateOutcome DownloadJob::souhrn_aktualizace() const
{
    const UpdateRun& a = *m_aktualizace;
    std::vector<qint64> nove;
    qint64 znovu = 0;
    qint64 smazane = 0;
    for (const auto& [radek, cesta] : m_vysledky.files()) {
        const qint64 cislo = a.numbers[size_t(radek - 1)];
        if (size_t(radek - 1) >= a.firstFresh)
            nove.push_back(cislo);
        else if (a.refetched.count(cislo))
            ++smazane;
        else
            ++znovu;
    }
    std::sort(nove.begin(), nove.end());
    UpdateOutcome o;
    o.freshSaved = qint64(nove.size());
    if (!nove.empty()) {
        o.from = nove.front();
        o.to = nove.back();
        if (stav.smer != 1)
            std::swap(o.from, o.to);
    }
    o.againSaved = znovu;
    o.refetchedSaved = smazane;
    o.failed = qint64(m_selhala.size());
    o.failedNumbers = m_selhala;
    std::sort(o.failedNumbers.begin(), o.failedNumbers.end());
    if (stav.smer != 1)
        std::reverse(o.failedNumbers.begin(), o.failedNumbers.end());
    o.gaps = m_mezery;
    o.historyUnread = a.historyUnread;
    o.deletedSkipped = a.deletedSkipped;
    o.numberWidth = a.numberWidth;
    return o;
}
