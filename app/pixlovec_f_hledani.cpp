// Program → Najít poslední obrázek: the window's side of the search for a series' end.

#include "app/pixlovec_f.h"

#include "net/end_search.h"
#include "net/hledani_posledniho.h"
#include "net/http_get.h"
#include "words/search_words.h"

#include <QLineEdit>
#include <QPushButton>

// Runs one search for a series' end at a time and keeps the inputs locked while it lasts. Progress
// and the outcome come back through the two callbacks given to startEndSearch, while a stop goes
// through zastav_hledani. Both ways end in konec_hledani(const QString&), which resets the
// progress and unlocks.
bool TForm1::searching() const
{
    return m_hledani && m_hledani->bezi();
}

void TForm1::NajitPosledni1Click()
{
    if (m_job->state().stahovani_bezi || searching())
        return;
    // Dropped first, so that after a refusal no old search is left behind.
    m_hledani.reset();
    auto started = startEndSearch(this, *HTTPGet1, nastaveni(), adresa1->text(), adresa2->text(),
                                  EndSearchEvents{
                                      [this](const QString& cislo) { nastav_info2(searchAskingText(cislo)); },
                                      [this](const EndSearchOutcome& o) { konec_hledani(o); },
                                  });
    // Nothing is locked yet, so a refusal only needs its message.
    if (const auto* refused = std::get_if<EndSearchRefusal>(&started)) {
        if (refused->input)
            chyba_vstupu(refused->text);
        else
            show_error(refused->text);
        return;
    }
    m_hledani = std::get<std::unique_ptr<HledaniPosledniho>>(std::move(started));
    // Its answers come through the event loop, after the window is locked.
    if (!m_hledani->bezi())
        return;
    zamknout_vstupy(true);
    stahnout_obrazky->setText(QStringLiteral("Zastavit hledání"));
    nastav_prubeh(0, -1);
}

void TForm1::konec_hledani(const EndSearchOutcome& o)
{
    if (o.end == EndSearchOutcome::End::Found) {
        adresa2->setText(o.address);
        konec_hledani(searchFoundText(o));
        return;
    }
    // Unlocked before the error is reported, with the last progress text cleared.
    konec_hledani(QString());
    zprava_chyba(searchFailedText(o));
}

// Needs m_hledani to be set: it is used unchecked.
void TForm1::zastav_hledani()
{
    m_hledani->zastav();
    konec_hledani(QStringLiteral("Hledání bylo zastaveno."));
}

void TForm1::konec_hledani(const QString& info2)
{
    nastav_prubeh(-1, 0);
    nastav_info2(info2);
    zamknout_vstupy(false);
}
