// Program → Zkontrolovat složku: the window's side of the check of a folder,
// and "Stáhnout poškozené znovu" after it.

#include "app/pixlovec_f.h"

#include "net/job_runner.h"
#include "app/pixlovec_f_kontrola.h"
#include "app/nahledy_okno.h"

#include "app/message_box.h"
#include "app/vypis_model.h"
#include "job/hledani_zadani.h"
#include "job/series_files.h"
#include "job/series_key.h"
#include "net/hledani_posledniho.h"
#include "update/series_update.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Checks the files of a series in a folder and can have the bad ones downloaded again.
// ZkontrolovatSlozku1Click builds m_kontrola from the fields, zacni_kontrolu fills the listing and
// starts the FolderCheck, and konec_kontroly sums it up and offers the repair.
// StahnoutPoskozene1Click then runs a job of just those numbers and keeps their counters in
// opravovane. When that job ends, po_uloze sets those files back to Pending and goes through
// zacni_kontrolu again.
const QString kZnovu = QStringLiteral("Stáhnout poškozené znovu");

} // namespace

// A finished or stopped check is kept, because the listing and the repair still read its files;
// bezi tells whether it is running.
bool TForm1::kontroluje() const
{
    return m_kontrola && m_kontrola->bezi;
}

void TForm1::ZkontrolovatSlozku1Click()
{
    if (m_job->state().stahovani_bezi || searching() || (m_aktualizace && m_aktualizace->running()) || kontroluje())
        return;
    const QString slozka = kam_ulozit->text();
    if (slozka.isEmpty()) {
        chyba_vstupu(QStringLiteral("Není zadáno umístění, kam budou obrázky staženy."));
        return;
    }
    if (!QFileInfo(slozka).isDir()) {
        chyba_vstupu(QStringLiteral("Složka %1 neexistuje.").arg(QDir::toNativeSeparators(slozka)));
        return;
    }
    // The numbers a copy's reason names are those of the addresses, when they make a series.
    const auto tvar = seriesShape(vstupy());
    if (const auto* chyba = std::get_if<QString>(&tvar)) {
        chyba_vstupu(*chyba);
        return;
    }
    // Built aside and moved into m_kontrola only once files were found, so a refusal up to there
    // leaves the previous check and its listing as they were.
    auto k = std::make_unique<KontrolaOkna>();
    k->slozka = slozka;
    k->nazev = nazev_souboru->text();
    k->tvar = std::get<SeriesShape>(tvar);
    k->sirka = k->tvar.width;
    k->citac = k->tvar.counterStart;
    const std::vector<SeriesFile> soubory = seriesFiles(k->slozka, k->nazev, k->sirka, k->citac);
    if (soubory.empty()) {
        zprava_hotovo(QStringLiteral("Ve složce není žádný soubor série %1.").arg(k->nazev));
        return;
    }
    m_kontrola = std::move(k);
    zacni_kontrolu(filesToCheck(soubory));
}

// File i, model row i and index i in FolderCheck must stay the same file, because changes are
// reported by index alone. The window's own rows count the heading as 0, so set_vypis_row(1)
// selects file 0.
void TForm1::zacni_kontrolu(std::vector<CheckedFile> soubory)
{
    KontrolaOkna& k = *m_kontrola;
    vypis_data->resetRows(int(soubory.size()));
    for (size_t i = 0; i < soubory.size(); ++i) {
        const CheckedFile& f = soubory[i];
        vypis_data->setCell(int(i), 0, QFileInfo(f.path).fileName());
        vypis_data->setCell(int(i), 1, checkStatusText(f.status));
        vypis_data->setCell(int(i), 2, cislo_s_mezerami(f.size));
        vypis_data->setTip(int(i), f.reason);
    }
    set_vypis_row(1);
    k.vypis = true;
    k.bezi = true;
    std::optional<SeriesRun> serie;
    if (const auto key = seriesKey(adresa1->text(), adresa2->text(), k.slozka, k.nazev))
        serie = SeriesRun{*key, adresa1->text(), adresa2->text(), k.tvar};
    m_nahledy->showCheck(soubory, k.tvar, k.citac, serie);
    // Copied so that the callback does not reach into m_kontrola. With a counter start of 5,
    // counter 7 asks for numberAt(2).
    const SeriesShape tvar = k.tvar;
    const qint64 citac = k.citac;
    k.kontrola = std::make_unique<FolderCheck>(
        std::move(soubory), [tvar, citac](qint64 c) { return tvar.numberAt(c - citac); },
        FolderCheckEvents{
            [this](const std::vector<size_t>& radky) {
                const auto& f = m_kontrola->kontrola->files();
                for (size_t r : radky) {
                    vypis_data->setCell(int(r), 1, checkStatusText(f[r].status));
                    vypis_data->setCell(int(r), 2, cislo_s_mezerami(f[r].size));
                    vypis_data->setTip(int(r), f[r].reason);
                }
                m_nahledy->checkChanged(f, radky);
                naplanuj_obnovu();
            },
            [this](qint64 hotovo, qint64 celkem, qint64 bajtu) {
                nastav_prubeh(celkem, hotovo);
                nastav_info(QStringLiteral("Zkontrolováno ") + cislo_s_mezerami(bajtu) + QStringLiteral(" bajtů."));
                nastav_info2(QStringLiteral("Zkontrolováno %1 z %2.").arg(hotovo).arg(celkem));
            },
            // After the check's own step has returned: the box is modal.
            [this] { QMetaObject::invokeMethod(this, [this] { run([this] { konec_kontroly(); }); }, Qt::QueuedConnection); },
        });
    zamknout_vstupy(true);
    k.kontrola->start();
}

void TForm1::konec_kontroly()
{
    // This call was queued, so zastav_kontrolu may have run in between; a check stopped that way
    // shows no summary.
    if (!m_kontrola || !m_kontrola->bezi)
        return;
    m_kontrola->bezi = false;
    const CheckCounts c = m_kontrola->kontrola->counts();
    const QString text = checkSummary(c);
    nastav_info2(checkedCount(c.total()));
    zamknout_vstupy(false);
    // Drawn now instead of at the next frame, so the final counts are on screen before the box
    // opens.
    obnov_zobrazeni();
    // The first picture in order is previewed, as after a job.
    for (const CheckedFile& f : m_kontrola->kontrola->files()) {
        if (f.status == CheckStatus::Ok) {
            nahraj_nahled(f.path);
            break;
        }
    }
    // These two counts match the statuses StahnoutPoskozene1Click fetches, so the repair is
    // offered only when there is something to fetch.
    if (c.damaged + c.placeholders == 0) {
        message_box::show(this, QStringLiteral("Zpráva"), text, BoxIcon::Information);
        return;
    }
    const int odpoved = message_box::ask(this, QStringLiteral("Zpráva"), text, BoxIcon::Information,
                                         {kZnovu, QStringLiteral("Zavřít")});
    if (odpoved == 0)
        StahnoutPoskozene1Click();
}

bool TForm1::zastav_kontrolu()
{
    if (!kontroluje())
        return false;
    m_kontrola->kontrola->stop();
    m_kontrola->bezi = false;
    nastav_info2(QStringLiteral("Kontrola byla zastavena."));
    zamknout_vstupy(false);
    return true;
}

void TForm1::StahnoutPoskozene1Click()
{
    if (!m_kontrola || !m_kontrola->nalezeno() || m_job->state().stahovani_bezi || searching()
        || (m_aktualizace && m_aktualizace->running()))
        return;
    KontrolaOkna& k = *m_kontrola;
    const auto zadani = zadani_hledani(adresa1->text(), adresa2->text());
    if (const auto* chyba = std::get_if<QString>(&zadani)) {
        chyba_vstupu(*chyba);
        return;
    }
    // Number n of the first address is saved under counter start + (n − first number).
    std::vector<qint64> citace;
    UpdateRun run;
    for (const CheckedFile& f : k.kontrola->files()) {
        if (f.status != CheckStatus::Damaged && f.status != CheckStatus::Placeholder)
            continue;
        const qint64 cislo = k.tvar.numberAt(f.counter - k.citac);
        // A counter that maps to no number of the series cannot be fetched.
        if (cislo < 0)
            continue;
        citace.push_back(f.counter);
        run.numbers.push_back(cislo);
    }
    if (run.numbers.empty())
        return;
    run.firstFresh = run.numbers.size();   // all of them saved before
    run.numberWidth = pevna_sirka(std::get<SerieKdekoli>(zadani));
    VstupyOkna v = vstupy();
    // The folder, name, width and counter come from the check, as the fields may have been edited
    // since; otherwise the new files could be saved beside the damaged ones instead of over them.
    v.kam_ulozit = k.slozka;
    v.nazev_souboru = k.nazev;
    v.delka_cisla = k.sirka;
    v.pocitat_obrazky_od = QString::number(k.citac);
    if (!zamkni_serii(v))
        return;
    const Nastaveni n = nastaveni();
    // Set before the job starts, because po_uloze does nothing while this list is empty.
    k.opravovane = citace;
    m_nahledy->jobOfChosenNumbers();
    observeJob(n);
    m_runner->startUpdate(v, n, run);
    // The start may leave no job running. The series is then let go, and the list is cleared so
    // that no later unlock takes it for a finished repair.
    if (!m_job->state().stahovani_bezi)
        m_zamek_serie.reset();
    if (!m_job->state().stahovani_bezi && m_kontrola)
        m_kontrola->opravovane.clear();
}

bool TForm1::opravuje() const
{
    return m_kontrola && !m_kontrola->opravovane.empty();
}

void TForm1::po_uloze(bool locked)
{
    if (locked || !opravuje())
        return;
    // The job has ended, or will have once its last step returns: the files
    // it fetched again are checked, with the rest of the last check as it was.
    QMetaObject::invokeMethod(
        this,
        [this] {
            run([this] {
                if (!opravuje() || m_job->state().stahovani_bezi)
                    return;
                KontrolaOkna& k = *m_kontrola;
                // Emptied as it is taken, so the unlock at the end of the new check does not start
                // another one.
                const std::vector<qint64> znovu = std::exchange(k.opravovane, {});
                // A copy is needed: zacni_kontrolu replaces the FolderCheck that owns this list.
                std::vector<CheckedFile> soubory = k.kontrola->files();
                const std::vector<SeriesFile> ted = seriesFiles(k.slozka, k.nazev, k.sirka, k.citac);
                for (CheckedFile& f : soubory) {
                    // With counters 4 and 9 fetched again, the file of counter 5 keeps its earlier
                    // result and only those two become Pending.
                    if (std::find(znovu.begin(), znovu.end(), f.counter) == znovu.end())
                        continue;
                    const auto it = std::find_if(ted.begin(), ted.end(),
                                                 [&](const SeriesFile& s) { return s.counter == f.counter; });
                    if (it == ted.end())
                        continue;   // gone meanwhile: as the check found it
                    f = {it->counter, it->path, it->size, CheckStatus::Pending, QString(), 0};
                }
                zacni_kontrolu(std::move(soubory));
            });
        },
        Qt::QueuedConnection);
}

// Row 1 is file 0, so with three files rows 0 and 4 give nothing. A Pending file gives nothing
// either, until its result is in.
std::optional<QString> TForm1::cesta_radku(int radek) const
{
    if (m_kontrola && m_kontrola->vypis && m_kontrola->kontrola) {
        const auto& f = m_kontrola->kontrola->files();
        if (radek < 1 || size_t(radek) > f.size() || f[size_t(radek - 1)].status == CheckStatus::Pending)
            return std::nullopt;
        return f[size_t(radek - 1)].path;
    }
    return m_job->cesta_radku(radek);
}
