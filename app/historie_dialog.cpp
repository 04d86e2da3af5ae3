/*
 * Shows the remembered series in a table and lets one be opened, updated, previewed or forgotten.
 * m_serie is a copy of the history's list, and table row r always stands for m_serie[r]. The
 * filter therefore hides rows instead of removing them, and sorting the table by itself would
 * break the link. nacti() renews the list and the rows together, then applies the filter again.
 * The dialog changes nothing in the main window: it closes and sends the chosen series by a
 * signal.
 */
#include "app/historie_dialog.h"

#include "app/message_box.h"
#include "job/hledani_zadani.h"
#include "words/dates.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels. Sloupcu comes last and so equals the number of columns;
// a new column belongs before it.
enum Sloupec { Slozka, Zaklad, Ulozeno, Posledni, Naposledy, Sloupcu };

} // namespace

HistorieDialog::HistorieDialog(SeriesHistory& history, QWidget* parent) : QDialog(parent), m_history(history)
{
    setWindowTitle(QStringLiteral("Historie sérií"));
    filtr = new QLineEdit(this);
    filtr->setPlaceholderText(QStringLiteral("Hledat ve složce, názvu nebo adrese"));
    filtr->setClearButtonEnabled(true);
    tabulka = new QTableWidget(0, Sloupcu, this);
    tabulka->setHorizontalHeaderLabels({QStringLiteral("Složka"), QStringLiteral("Název"), QStringLiteral("Uloženo"),
                                        QStringLiteral("Poslední č."), QStringLiteral("Naposledy")});
    tabulka->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabulka->setSelectionMode(QAbstractItemView::SingleSelection);
    tabulka->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabulka->verticalHeader()->hide();
    tabulka->horizontalHeader()->setSectionResizeMode(Slozka, QHeaderView::Stretch);
    for (int c = Zaklad; c < Sloupcu; ++c)
        tabulka->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    otevrit = new QPushButton(QStringLiteral("Otevřít"), this);
    stahnout_nove = new QPushButton(QStringLiteral("Stáhnout nové"), this);
    nahledy = new QPushButton(QStringLiteral("Náhledy"), this);
    odebrat = new QPushButton(QStringLiteral("Odebrat"), this);
    auto* zavrit = new QPushButton(QStringLiteral("Zavřít"), this);

    auto* tlacitka = new QHBoxLayout;
    tlacitka->addWidget(otevrit);
    tlacitka->addWidget(stahnout_nove);
    tlacitka->addWidget(nahledy);
    tlacitka->addWidget(odebrat);
    tlacitka->addStretch();
    tlacitka->addWidget(zavrit);
    auto* sloupec = new QVBoxLayout(this);
    sloupec->addWidget(filtr);
    sloupec->addWidget(tabulka);
    sloupec->addLayout(tlacitka);
    resize(640, 360);

    // The shared path of the three choosing buttons and the double click; the argument says which
    // signal to send. The series is copied first because vybrana() points into m_serie, which a
    // reload would replace. accept() comes before the signal, so the receiver runs with the dialog
    // already hidden. With nothing selected nothing happens.
    auto vyber = [this](auto signal) {
        if (const SeriesInfo* s = vybrana()) {
            const SeriesInfo kopie = *s;
            accept();
            emit(this->*signal)(kopie);
        }
    };
    connect(otevrit, &QPushButton::clicked, this, [=] { vyber(&HistorieDialog::otevrena); });
    connect(tabulka, &QTableWidget::cellDoubleClicked, this, [=] { vyber(&HistorieDialog::otevrena); });
    connect(stahnout_nove, &QPushButton::clicked, this, [=] { vyber(&HistorieDialog::aktualizovat); });
    connect(nahledy, &QPushButton::clicked, this, [=] { vyber(&HistorieDialog::ukazat_nahledy); });
    connect(odebrat, &QPushButton::clicked, this, [this] {
        const SeriesInfo* s = vybrana();
        if (!s)
            return;
        // Only the history forgets it: its files stay where they are.
        if (const auto e = m_history.remove(s->id))
            message_box::showError(this, QStringLiteral("Sérii se nepodařilo odebrat z historie."));
        // Reloads after a failure too, so the table shows what the history really holds. From here
        // on s is no longer valid.
        nacti();
    });
    connect(zavrit, &QPushButton::clicked, this, &QDialog::reject);
    connect(filtr, &QLineEdit::textChanged, this, [this] { filtruj(); });
    connect(tabulka, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool je = vybrana() != nullptr;
        otevrit->setEnabled(je);
        stahnout_nove->setEnabled(je);
        nahledy->setEnabled(je);
        odebrat->setEnabled(je);
    });
    nacti();
}

// Turns a stored run back into the text and numbers of the main window's fields. It is static and
// reads only s, so it needs no open dialog.
VstupyOkna HistorieDialog::vstupy_serie(const SeriesInfo& s)
{
    VstupyOkna v;
    v.adresa1 = s.run.firstAddress;
    v.adresa2 = s.run.lastAddress;
    // The end as far as it is known, spelled as the first address spells numbers.
    const auto zadani = zadani_hledani(s.run.firstAddress, s.run.lastAddress);
    // The last address of the run stays unless the first one yields a numbered series and a last
    // number is known. Only then is the end address built anew from that number.
    if (const auto* serie = std::get_if<SerieKdekoli>(&zadani); serie && s.lastKnown)
        v.adresa2 = adresa_kdekoli(*serie, *s.lastKnown);
    v.kam_ulozit = s.run.key.folder;
    v.nazev_souboru = s.run.key.base;
    v.delka_cisla = s.run.shape.width;
    v.pocitat_obrazky_od = QString::number(s.run.shape.counterStart);
    return v;
}

// Replaces m_serie, so a pointer taken from vybrana() earlier must not be used afterwards.
void HistorieDialog::nacti()
{
    m_serie = m_history.list();
    const QDateTime now = QDateTime::currentDateTime();
    tabulka->setRowCount(int(m_serie.size()));
    for (int r = 0; r < int(m_serie.size()); ++r) {
        const SeriesInfo& s = m_serie[size_t(r)];
        // Makes one cell; the table takes ownership of the item and deletes the one it replaces.
        // The item is returned so that the caller can change its tooltip.
        auto bunka = [&](int c, const QString& text, bool cislo = false) {
            auto* item = new QTableWidgetItem(text);
            if (cislo)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The folder's cell shows the first address instead, which has no column of its own.
            item->setToolTip(c == Slozka ? s.run.firstAddress : text);
            tabulka->setItem(r, c, item);
            return item;
        };
        bunka(Slozka, QDir::toNativeSeparators(s.run.key.folder));
        bunka(Zaklad, s.run.key.base);
        bunka(Ulozeno, QString::number(s.savedCount), true);
        // An unknown last number leaves the cell empty, so it cannot be read as number 0.
        bunka(Posledni, s.lastKnown ? QString::number(*s.lastKnown) : QString(), true);
        // "dnes 15:34" reads best; the tooltip has the date. The rows keep the
        // history's order, the newest run first by the real time.
        bunka(Naposledy, when_text(s.lastRun, now))->setToolTip(date_time_text(s.lastRun));
    }
    // Hidden rows are remembered by position. When the series in row 2 is removed, the one from
    // row 3 moves up and would inherit its state.
    filtruj();
    // A selection left at the old position would now mean another series, and the next click on a
    // button would act on that one.
    tabulka->clearSelection();
    otevrit->setEnabled(false);
    stahnout_nove->setEnabled(false);
    odebrat->setEnabled(false);
}

void HistorieDialog::filtruj()
{
    // Spaces around the text are ignored, and an empty filter shows every row.
    const QString hledane = filtr->text().trimmed();
    for (int r = 0; r < int(m_serie.size()); ++r) {
        const SeriesInfo& s = m_serie[size_t(r)];
        const bool ukazat = hledane.isEmpty() || s.run.key.folder.contains(hledane, Qt::CaseInsensitive)
            || s.run.key.base.contains(hledane, Qt::CaseInsensitive)
            || s.run.firstAddress.contains(hledane, Qt::CaseInsensitive);
        tabulka->setRowHidden(r, !ukazat);
    }
}

// The pointer leads into m_serie and holds until the next nacti().
const SeriesInfo* HistorieDialog::vybrana() const
{
    const auto rows = tabulka->selectionModel()->selectedRows();
    // A row stays selected when the filter hides it. Treating that as no selection keeps the
    // buttons from acting on a series the user cannot see.
    if (rows.isEmpty() || tabulka->isRowHidden(rows.first().row()))
        return nullptr;
    return &m_serie[size_t(rows.first().row())];
}
