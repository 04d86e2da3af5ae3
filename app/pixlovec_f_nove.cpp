// Program → Stáhnout nové obrázky: the window's side of an update, and the
// history the window's jobs are recorded in.

#include "app/pixlovec_f.h"

#include "app/historie_dialog.h"
#include "app/nahledy_okno.h"

#include "history/history_recorder.h"
#include "history/series_history.h"
#include "net/hledani_posledniho.h"
#include "net/http_get.h"
#include "net/job_runner.h"
#include "update/series_update.h"
#include "words/update_summary.h"

#include <QLineEdit>
#include <QPushButton>

// Runs the window's side of an update and gives access to the history of series.
// StahnoutNove1Click() locks the series and starts a SeriesUpdate, whose callbacks show progress,
// report that nothing is new or that the search failed, or start a job for the numbers found.
// observeJob() has to come before startUpdate(), as it sets who hears of the job. The observer and
// the history both come from m_historie, and either may be null, which callers check.
JobObserver* TForm1::zapis_historie(const Nastaveni& n)
{
    return m_historie.observer(n);
}

void TForm1::observeJob(const Nastaveni& n)
{
    // The history first: the window's box at the end waits for the user.
    std::vector<JobObserver*> observers;
    if (JobObserver* h = zapis_historie(n))
        observers.push_back(h);
    // The thumbnails before the listing, whose box at the end waits for the user.
    observers.push_back(m_nahledy);
    observers.push_back(&m_slova);
    m_job->setObservers(std::move(observers));
}

SeriesHistory* TForm1::historie(const Nastaveni& n)
{
    return m_historie.history(n);
}

void TForm1::StahnoutNove1Click()
{
    // Without this test a second click would replace m_aktualizace and destroy the update still
    // running.
    if (m_job->state().stahovani_bezi || (m_hledani && m_hledani->bezi())
        || (m_aktualizace && m_aktualizace->running()))
        return;
    // Read once and copied into the last callback, so the job runs with the settings its search
    // began with, even if they change meanwhile.
    const Nastaveni n = nastaveni();
    if (!zamkni_serii())
        return;
    m_aktualizace = std::make_unique<SeriesUpdate>(
        this, *HTTPGet1,
        UpdateEvents{
            [this](const QString& cislo) { nastav_info2(updateAskingText(cislo)); },
            [this](const QString& address) { adresa2->setText(address); },
            [this](const NothingNew& nic) {
                // Files that don't fit the series are an error, not a finished update: the return
                // keeps the second message from following.
                if (nic.misfit) {
                    konec_hledani(QString());
                    zprava_chyba(filesMisfitText(*nic.misfit, nic.last, nic.numberWidth, false));
                    return;
                }
                const QString text = noNewImages(nic.last, nic.numberWidth, nic.deletedSkipped, nic.historyUnread);
                konec_hledani(text);
                zprava_hotovo(text);
            },
            [this](const EndSearchOutcome& o) {
                konec_hledani(QString());
                zprava_chyba(updateFailedText(o));
            },
            [this, n](const VstupyOkna& v, const UpdateRun& run) {
                konec_hledani(QString());
                // The search's lock went as the inputs unlocked.
                if (!zamkni_serii())
                    return;
                m_nahledy->jobOfChosenNumbers();
                observeJob(n);
                m_runner->startUpdate(v, n, run);
            },
        });
    // A returned text means the inputs can't be used. They are not locked yet, so only the series'
    // lock has to be given back.
    if (auto chyba = m_aktualizace->start(vstupy(), n, historie(n))) {
        m_zamek_serie.reset();
        chyba_vstupu(*chyba);
        return;
    }
    // The update may be over by the time start() returns. If it started a job, the job keeps the
    // series' lock; otherwise the lock goes. Going on would lock the inputs with no search left to
    // unlock them.
    if (!m_aktualizace->running()) {
        if (!m_job->state().stahovani_bezi)
            m_zamek_serie.reset();
        return;
    }
    zamknout_vstupy(true);
    // After zamknout_vstupy(), which writes the text for a download on the same button.
    stahnout_obrazky->setText(QStringLiteral("Zastavit hledání"));
    // 0 with -1 makes the bar busy: how many images there will be is not known yet.
    nastav_prubeh(0, -1);
}

// False means no update was running and nothing was changed.
bool TForm1::zastav_aktualizaci()
{
    if (!m_aktualizace || !m_aktualizace->running())
        return false;
    m_aktualizace->stop();
    konec_hledani(QStringLiteral("Hledání bylo zastaveno."));
    return true;
}

void TForm1::HistorieSerii1Click()
{
    SeriesHistory* h = historie(nastaveni());
    if (!h) {
        zprava_chyba(QStringLiteral("Historie sérií je vypnutá. Zapnout ji lze v Nastavení na stránce Stahování."));
        return;
    }
    // Not modal: the window stays usable, and the dialog goes when closed.
    auto* dialog = new HistorieDialog(*h, this);
    dialog->setObjectName(QStringLiteral("HistorieDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // While a job runs the fields stay as they are, and the false result keeps the update from
    // starting.
    auto vypln = [this](const SeriesInfo& s) {
        if (m_job->state().stahovani_bezi)
            return false;
        const VstupyOkna v = HistorieDialog::vstupy_serie(s);
        vypln_vstupy(v);
        return true;
    };
    connect(dialog, &HistorieDialog::otevrena, this, [this, vypln](const SeriesInfo& s) { run([&] { vypln(s); }); });
    connect(dialog, &HistorieDialog::aktualizovat, this, [this, vypln](const SeriesInfo& s) {
        run([&] {
            if (vypln(s))
                StahnoutNove1Click();
        });
    });
    // The history is captured by address, so it has to outlive the open dialog. Unlike the update,
    // the thumbnails are shown even when vypln() refuses.
    connect(dialog, &HistorieDialog::ukazat_nahledy, this, [this, vypln, h](const SeriesInfo& s) {
        run([&] {
            vypln(s);
            m_nahledy->showHistory(s, h->images(s.id));
            NahledySerie1Click();
        });
    });
    dialog->show();
}

void TForm1::smaz_historii()
{
    // Whether or not it is on now, what was recorded goes.
    Nastaveni n = nastaveni();
    // Changed in the local copy only, so the saved setting stays as it is.
    n.history = true;
    SeriesHistory* h = historie(n);
    // clear() gives a true value on failure, so no history and a failed deletion share one
    // message.
    if (!h || h->clear())
        zprava_chyba(QStringLiteral("Historii sérií se nepodařilo smazat."));
}
