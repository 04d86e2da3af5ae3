/*
 * Translates a job's events into calls on the screen: rows of the listing, two information lines,
 * the progress bar and the closing message. imageChanged fills one row, progressChanged moves the
 * bar, and jobEnded shows the box that closingBox chose. m_count links them: progressChanged
 * stores it and imageChanged prints it, so progress has to arrive before the first queued image
 * for the total to be right.
 */
#include "words/job_screen.h"

#include "job/serie.h"
#include "words/souhrn.h"
#include "words/update_summary.h"
#include "words/failure_text.h"
#include "words/image_words.h"
#include "words/job_closing.h"

#include <algorithm>

namespace {

enum Column { kName = 0, kStatus = 1, kSize = 2, kPercent = 3 };

} // namespace

void ScreenWords::jobCleared()
{
    m_screen.vymaz_vypis();
}

void ScreenWords::imageChanged(const ImageEvent& e)
{
    // Rows count from 0, so row 5 needs six of them; a listing of four grows by two.
    const qint64 r = e.row;
    // The listing grows a row once it is full.
    while (m_screen.pocet_radku() < r + 1)
        m_screen.pridej_radek();
    // A report carries byte counts alone, so it returns before name and status are touched. A
    // total of 0 leaves the percentage as it was, there being nothing to divide by.
    if (e.report) {
        // Without a length, the size so far and no percentage.
        m_screen.nastav_bunku(r, kSize, cislo_s_mezerami(e.total < 0 ? e.bytes : e.total));
        if (e.total < 0)
            m_screen.nastav_bunku(r, kPercent, QString());
        else if (e.total > 0)
            m_screen.nastav_bunku(r, kPercent, QString::number(procenta_orezana(e.bytes, e.total)));
        return;
    }
    switch (e.status) {
    case ImageStatus::Queued:
        m_screen.nastav_info2(QStringLiteral("Stahuje se obrázek %1 z %2").arg(r).arg(m_count));
        m_screen.nastav_bunku(r, kName, jmeno_souboru(e.file));
        break;
    case ImageStatus::AlreadyThere:
    case ImageStatus::Saved:
    case ImageStatus::Empty:
        m_screen.nastav_bunku(r, kName, jmeno_souboru(e.file));
        // The final size replaces what the last report wrote.
        m_screen.nastav_bunku(r, kSize, cislo_s_mezerami(e.bytes));
        // A percentage the reports never gave.
        if (e.status == ImageStatus::AlreadyThere || e.total < 0)
            m_screen.nastav_bunku(r, kPercent, QStringLiteral("100"));
        break;
    default:
        break;
    }
    m_screen.nastav_bunku(r, kStatus, statusWord(e));
    if (hasFailed(e.status) && !e.reason.isNone())
        m_screen.nastav_duvod(r, failure_text(e.reason));
}

void ScreenWords::progressChanged(const JobProgress& p)
{
    // Stored before the early returns below, so each mode keeps it current.
    m_count = p.count;
    // With several transfers at once the bar counts thousandths of an image: 12 images make a
    // maximum of 12000, and 3500 stands for three and a half. The lower bound of 1 keeps the
    // maximum above zero for an empty job.
    if (!p.oneAtATime) {
        m_screen.nastav_prubeh(std::max<qint64>(1, p.count) * 1000, p.permille);
        m_screen.nastav_info(QStringLiteral("Stáhnuto %1 bajtů, obrázek %2 z %3")
                                 .arg(cislo_s_mezerami(p.bytes))
                                 .arg(p.ended)
                                 .arg(p.count));
        return;
    }
    if (!p.running) {
        m_screen.nastav_prubeh(-1, 0);
        return;
    }
    // A negative total means the length is unknown, so the text gives the bytes alone.
    if (p.currentTotal < 0) {
        m_screen.nastav_prubeh(0, -1);
        m_screen.nastav_info(QStringLiteral("Stáhnuto %1 bajtů").arg(p.currentBytes));
        return;
    }
    m_screen.nastav_prubeh(p.currentTotal, p.currentBytes);
    if (p.currentTotal > 0)
        m_screen.nastav_info(QStringLiteral("Stáhnuto %1 bajtů z %2 (%3%)")
                                 .arg(p.currentBytes)
                                 .arg(p.currentTotal)
                                 .arg(procenta_zaokrouhlena(p.currentBytes, p.currentTotal)));
}

void ScreenWords::jobEnded(const JobOutcome& o)
{
    const ClosingBox b = closingBox(o);
    if (o.end == JobOutcome::End::Finished) {
        m_screen.nastav_info(QStringLiteral("Staženo ") + cislo_s_mezerami(o.bytes) + QStringLiteral(" bajtů."));
        // With failures the saved images are counted, without them the whole job; an update
        // repeats its box's sentence.
        m_screen.nastav_info2(o.update ? b.text : pocet_stazenych(o.failed > 0 ? o.saved : o.count));
    }
    // Tested first, as this message carries the extra button for either kind. After a stop the
    // kind is None and no message appears.
    if (b.offerCopies && b.kind != ClosingBox::Kind::None)
        m_screen.zprava_se_stejnymi(b.text, b.kind == ClosingBox::Kind::Error, saveCopiesButton());
    else if (b.kind == ClosingBox::Kind::Information)
        m_screen.zprava_hotovo(b.text);
    else if (b.kind == ClosingBox::Kind::Error)
        m_screen.zprava_chyba(b.text);
}
