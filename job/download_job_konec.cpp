// How each image ends, and how the job ends: its outcome, told to the
// observers, and the first image's preview.

#include "job/download_job.h"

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
    m_vysledky.failed(r.radek, jmeno_souboru(b.soubor), why, reply.copy);
    ImageEvent e = udalost(b, failed_status(why, reply));
    if (m_aktualizace) {
        if (e.status == ImageStatus::Failed)
            m_selhala.push_back(e.number);
        else
            ++m_mezery;   // a gap in the series, known as one from now on
    }
    e.reason = why;
    e.reply = reply;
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

std::optional<QString> DownloadJob::konec_ulohy()
{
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
