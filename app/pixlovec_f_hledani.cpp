// Program → Najít poslední obrázek: the window's side of the search for a series' end.

#include "net/http_get.h"
#include "net/transfer_series.h"
#include "net/hledani_posledniho.h"
#include "app/pixlovec_f.h"

#include "job/hledani_zadani.h"

#include <QLineEdit>
#include <QPushButton>

bool TForm1::searching() const
{
    return m_hledani && m_hledani->bezi();
}

void TForm1::NajitPosledni1Click()
{
    if (m_job->state().stahovani_bezi || searching())
        return;
    const auto zadani = searchInput(adresa1->text(), adresa2->text());
    if (const auto* chyba = std::get_if<QString>(&zadani)) {
        chyba_vstupu(*chyba);
        return;
    }
    // Asked as a job would ask: the same agent, headers and cookies.
    const Nastaveni n = nastaveni();
    auto series = TransferSeries::create(*HTTPGet1, n);
    if (const auto* chyba = std::get_if<QString>(&series)) {
        show_error(*chyba);
        return;
    }
    m_hledani.reset();
    m_hledani = std::make_unique<HledaniPosledniho>(
        this, std::get<std::shared_ptr<TransferSeries>>(std::move(series)), n, std::get<SerieKdekoli>(zadani),
        UdalostiHledani{
            [this](const QString& cislo) {
                nastav_info2(QStringLiteral("Hledá se poslední obrázek: zkouší se číslo %1").arg(cislo));
            },
            [this](qint64 posledni, const QString& cislo, int dotazu) {
                adresa2->setText(m_hledani->adresa(posledni));
                konec_hledani(QStringLiteral("Poslední obrázek: č. %1 (dotazů: %2)").arg(cislo).arg(dotazu));
            },
            [this] {
                konec_hledani(QString());
                zprava_chyba(QStringLiteral("První obrázek na serveru není."));
            },
            [this](const QString& proc) {
                konec_hledani(QString());
                zprava_chyba(QStringLiteral("Poslední obrázek se nepodařilo najít.\r%1").arg(proc));
            },
        });
    // Its answers come through the event loop, after the window is locked.
    m_hledani->zacni();
    if (!m_hledani->bezi())
        return;
    zamknout_vstupy(true);
    stahnout_obrazky->setText(QStringLiteral("Zastavit hledání"));
    nastav_prubeh(0, -1);
}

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
