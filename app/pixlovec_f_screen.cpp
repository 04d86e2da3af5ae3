// What a job shows in the window: the listing's rows, the progress bar and
// its two labels, redrawn once a frame, and the boxes.

#include "app/pixlovec_f.h"

#include "app/message_box.h"
#include "app/nahled_widget.h"
#include "app/sipky_widget.h"
#include "app/pixlovec_f_kontrola.h"
#include "app/prubeh_widget.h"
#include "app/vypis_model.h"
#include "words/system_error.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

// Shows a job's state without redrawing on every report. The setters store texts, cells and the
// bar's position and call naplanuj_obnovu(), and obnov_zobrazeni() then puts everything on the
// screen together. Locking and the message boxes call it directly, so the window is up to date
// while a box waits. Listing rows count from 1, with 0 for the heading.
void TForm1::vymaz_vypis()
{
    if (m_kontrola)
        m_kontrola->vypis = false;   // the listing is the job's now
    vypis_data->resetRows(10);
    set_vypis_row(1);
}

// Counts the heading too: ten rows in the model give 11, and the last image row is number 10.
qint64 TForm1::pocet_radku() const
{
    return vypis_rows();
}

void TForm1::pridej_radek()
{
    vypis_data->appendRow();
    naplanuj_obnovu();
}

void TForm1::nastav_bunku(qint64 radek, int sloupec, const QString& text)
{
    vypis_data->setCell(int(radek - 1), sloupec, text);
    naplanuj_obnovu();
}

void TForm1::nastav_duvod(qint64 radek, const QString& duvod)
{
    vypis_data->setTip(int(radek - 1), duvod);
    naplanuj_obnovu();
}

void TForm1::zamknout_vstupy(bool locked)
{
    obnov_zobrazeni();
    for (QWidget* w : std::initializer_list<QWidget*>{adresa1, adresa2, delka_cisla, delka_cisla_sipky, kam_ulozit,
                                                      pocitat_obrazky_od, nazev_souboru, nahled,
                                                      vybrat_misto_tlacitko, vypis})
        w->setEnabled(!locked);
    NajitPosledni1->setEnabled(!locked);
    ZkontrolovatSlozku1->setEnabled(!locked);
    // Unlocking alone is not enough: a finished check must have found something to fetch again.
    StahnoutPoskozene1->setEnabled(!locked && m_kontrola && m_kontrola->nalezeno());
    stahnout_obrazky->setText(locked ? QStringLiteral("Zastavit stahování") : QStringLiteral("Stáhnout obrázky"));
    if (!locked)
        m_zamek_serie.reset();   // another process may fetch the series now
    po_uloze(locked);
}

void TForm1::nastav_prubeh(qint64 maximum, qint64 pozice)
{
    // A maximum of 0 with a negative position means busy, and the position is stored as 0. A
    // negative maximum keeps the old one: (-1, 5) after (20, 4) shows 5 of 20.
    m_zobrazeni.neurcity = maximum == 0 && pozice < 0;
    if (m_zobrazeni.neurcity)
        pozice = 0;
    if (maximum >= 0)
        m_zobrazeni.maximum = maximum;
    m_zobrazeni.pozice = pozice;
    naplanuj_obnovu();
}

void TForm1::nastav_info(const QString& text)
{
    m_zobrazeni.info = text;
    naplanuj_obnovu();
}

void TForm1::nastav_info2(const QString& text)
{
    m_zobrazeni.info2 = text;
    naplanuj_obnovu();
}

void TForm1::naplanuj_obnovu()
{
    // A timer already running is left alone. Restarting it on each report would put the redraw off
    // for as long as reports keep coming quickly.
    if (!m_obnova->isActive())
        m_obnova->start();
}

void TForm1::obnov_zobrazeni()
{
    // This redraw covers whatever the pending one would have shown.
    m_obnova->stop();
    vypis_data->flush();
    if (prubeh_stahovani_info->text() != m_zobrazeni.info)
        prubeh_stahovani_info->setText(m_zobrazeni.info);
    if (prubeh_stahovani_info2->text() != m_zobrazeni.info2)
        prubeh_stahovani_info2->setText(m_zobrazeni.info2);
    prubeh_stahovani->setProgress(m_zobrazeni.maximum, m_zobrazeni.pozice);
    prubeh_stahovani->setBusy(m_zobrazeni.neurcity);
}

void TForm1::chyba_vstupu(const QString& text)
{
    obnov_zobrazeni();
    message_box::show(this, QStringLiteral("Error"), text, BoxIcon::Error);
}

void TForm1::zprava_hotovo(const QString& text)
{
    obnov_zobrazeni();
    // While damaged files are being fetched again the success box is left out; zprava_chyba() has
    // no such test, so errors still appear.
    if (opravuje())
        return;
    message_box::show(this, QStringLiteral("Zpráva"), text, BoxIcon::Information);
}

void TForm1::zprava_se_stejnymi(const QString& text, bool error, const QString& saveCopies)
{
    obnov_zobrazeni();
    if (opravuje())
        return;
    const int chosen = message_box::ask(this, error ? QStringLiteral("Chyba") : QStringLiteral("Zpráva"), text,
                                        error ? BoxIcon::Error : BoxIcon::Information,
                                        {saveCopies, QStringLiteral("OK")});
    // 0 is the button that saves the copies, the first in the list.
    if (chosen != 0)
        return;
    // Once the job has told everyone it ended: the copies are new rows' events.
    QTimer::singleShot(0, this, [this] {
        // Tested when the call runs, not when it is queued, as the job may be gone by then.
        if (m_job)
            m_job->uloz_stejne();
    });
}

void TForm1::zprava_chyba(const QString& text)
{
    obnov_zobrazeni();
    message_box::show(this, QStringLiteral("Chyba"), text, BoxIcon::Error);
}

QString TForm1::slozka_nelze(int err, const QString& slozka)
{
    return window_folder_error_text(err, slozka);
}
