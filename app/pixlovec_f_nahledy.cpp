// Program → Náhledy série: the window of thumbnails beside this one, and
// what its cells ask of this window: the preview, opening, the history of
// what went to the trash, and a job of chosen numbers.

#include "app/pixlovec_f.h"

#include "app/desktop.h"
#include "app/historie_dialog.h"
#include "app/nahledy_okno.h"
#include "history/series_history.h"
#include "job/hledani_zadani.h"
#include "net/hledani_posledniho.h"
#include "net/job_runner.h"
#include "update/series_update.h"

#include <QLineEdit>

void TForm1::createNahledy()
{
    m_nahledy = new NahledyOkno(this);
    connect(m_nahledy, &NahledyOkno::vybrana, this, [this](const QString& cesta) {
        run([&] { show_error(nahraj_nahled(cesta)); });
    });
    connect(m_nahledy, &NahledyOkno::otevritSoubor, this, [this](const QString& cesta) {
        desktop::openFile(cesta, this,
                          [this, cesta](desktop::OpenFailure why) { run([=, this] { imageNotOpened(cesta, why); }); });
    });
    connect(m_nahledy, &NahledyOkno::otevritSlozku, this, [this](const QString& slozka) { openFolder(slozka); });
    connect(m_nahledy, &NahledyOkno::vyhozeny, this,
            [this](const std::vector<qint64>& cisla) { run([&] { zapis_vyhozene(cisla); }); });
    connect(m_nahledy, &NahledyOkno::stahnoutZnovu, this,
            [this](const std::vector<qint64>& cisla) { run([&] { stahni_znovu(cisla); }); });
}

void TForm1::NahledySerie1Click()
{
    // Nothing shown yet: the series of the fields, as far as the history knows it.
    if (m_nahledy->model().count() == 0 && !m_job->state().stahovani_bezi) {
        if (SeriesHistory* h = historie(nastaveni())) {
            m_historie.flush();
            const auto key = seriesKey(adresa1->text(), adresa2->text(), kam_ulozit->text(), nazev_souboru->text());
            if (const auto s = key ? h->find(*key) : std::nullopt)
                m_nahledy->showHistory(*s, h->images(s->id));
        }
    }
    m_nahledy->show();
    m_nahledy->raise();
    m_nahledy->activateWindow();
}

void TForm1::zapis_vyhozene(const std::vector<qint64>& cisla)
{
    const auto& serie = m_nahledy->series();
    SeriesHistory* h = historie(nastaveni());
    if (!serie || !h)
        return;
    // What the job handed the history before is written first, or it would
    // come after and say the file is saved.
    m_historie.flush();
    std::vector<ImageRecord> zaznamy;
    for (qint64 c : cisla)
        zaznamy.push_back(ImageRecord{c, ImageState::Trashed, QString(), 0, QString(), QString(), QString()});
    if (h->record(*serie, zaznamy))
        zprava_chyba(QStringLiteral("Do historie sérií se nepodařilo zapsat obrázky přesunuté do koše."));
}

void TForm1::stahni_znovu(const std::vector<qint64>& cisla)
{
    const auto& serie = m_nahledy->series();
    if (!serie || cisla.empty() || m_job->state().stahovani_bezi || searching()
        || (m_aktualizace && m_aktualizace->running()) || kontroluje())
        return;
    // The series the thumbnails show, whatever the fields say now: they are set to it.
    SeriesInfo info;
    info.run = *serie;
    const VstupyOkna v = HistorieDialog::vstupy_serie(info);
    const auto zadani = zadani_hledani(v.adresa1, v.adresa2);
    if (const auto* chyba = std::get_if<QString>(&zadani)) {
        chyba_vstupu(*chyba);
        return;
    }
    vypln_vstupy(v);
    UpdateRun job;
    job.numbers = cisla;
    job.firstFresh = job.numbers.size();   // each was asked for before
    job.numberWidth = pevna_sirka(std::get<SerieKdekoli>(zadani));
    if (!zamkni_serii())
        return;
    const Nastaveni n = nastaveni();
    m_nahledy->jobOfChosenNumbers();
    observeJob(n);
    m_runner->startUpdate(vstupy(), n, job);
    if (!m_job->state().stahovani_bezi)
        m_zamek_serie.reset();
}
