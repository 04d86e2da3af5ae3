// The window's controls and menus: texts, fonts, positions and sizes.

#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"
#include "app/posted_timer.h"
#include "app/prubeh_widget.h"
#include "app/sipky_widget.h"
#include "app/vypis_delegate.h"
#include "app/vypis_model.h"

#include "net/http_get.h"
#include "net/transfer_series.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

namespace {

// Builds the main window at fixed pixel positions and fills its menus. createControls() makes the
// central widget, its labels, fields and buttons, calls createListing() for the table, then adds
// the HTTP client and the timer and chains the Tab order. createMenus() fills the menu bar and the
// listing's popup menu and ends with bindListingEdges(), which hooks into the table's viewport and
// heading, so createControls() has to run before it. The helpers below keep fonts and geometry
// uniform.
QFont pismo(const QString& family, int pixels, bool bold = false, bool italic = false)
{
    QFont f(family);
    // Pixels, not points: the layout is in fixed pixels, and a size in points would grow with the
    // screen's DPI and overflow the boxes.
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Fixed sizes also spare a layout request to the window on every new text.
template <typename W>
W* umisti(W* w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
    w->setFixedSize(width, height);
    return w;
}

} // namespace

// Children are placed in the central widget's coordinates. A control made later lies above an
// earlier one where they overlap, so the order of creation matters as well as the positions.
void TForm1::createControls()
{
    auto* plocha = new QWidget(this);
    // The table reaches 4 + 453 = 457 to the right and 308 + 190 = 498 down, which leaves margins
    // of 5 and 4 pixels. Moving or enlarging a control beyond 462 by 502 cuts it off.
    plocha->setFixedSize(462, 502);
    setCentralWidget(plocha);
    // Set before the labels are made: they inherit this font, and popis measures their texts with
    // it. Measured with another font, a caption could be cut.
    plocha->setFont(pismo(QStringLiteral("Arial"), 13));

    const QFont tahoma = pismo(QStringLiteral("Tahoma"), 11);
    const QFont tlacitko = pismo(QStringLiteral("Arial"), 16, true, true);
    // Labels size themselves to their text, as the designer's auto-size did;
    // the given widths are the least they take.
    const QFontMetrics metrics(plocha->font());
    // Takes the larger of the given width and the measured text plus one pixel: 214 given and a
    // text of 220 make a label of 221. The metrics are captured by reference, so the lambda must
    // not outlive this function.
    auto popis = [plocha, &metrics](const QString& text, int left, int top, int width) {
        width = std::max(width, metrics.horizontalAdvance(text) + 1);
        auto* l = umisti(new QLabel(text, plocha), left, top, width, 16);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    auto pole = [plocha, &tahoma](int left, int top, int width) {
        auto* e = umisti(new QLineEdit(plocha), left, top, width, 21);
        e->setFont(tahoma);
        return e;
    };

    adresa1_popis = popis(QStringLiteral("Sem zadejte adresu prvního obrázku:"), 4, 0, 214);
    adresa1 = pole(4, 16, 453);
    adresa2_popis = popis(QStringLiteral("Sem zadejte adresu posledního obrázku:"), 4, 40, 236);
    adresa2 = pole(4, 56, 453);
    kam_ulozit_popis = popis(QStringLiteral("Kam budou obrázky uloženy?"), 4, 80, 172);
    kam_ulozit = pole(4, 96, 280);
    vybrat_misto_tlacitko = umisti(new QPushButton(QStringLiteral("Vybrat místo"), plocha), 288, 94, 169, 24);
    vybrat_misto_tlacitko->setFont(tlacitko);
    nazev_souboru_popis = popis(QStringLiteral("Název souboru:"), 4, 120, 89);
    nazev_souboru = pole(4, 136, 280);
    delka_cisla_popis = popis(QStringLiteral("Délka pořadového čísla:"), 288, 124, 137);
    delka_cisla = pole(427, 124, 16);
    delka_cisla->setText(QStringLiteral("1"));
    delka_cisla->setMaxLength(1);
    delka_cisla->setTextMargins(0, 0, 0, 0);
    // The field ends at 427 + 16 = 443 and the arrows start at 441, so they cover its last two
    // pixels.
    delka_cisla_sipky = umisti(new SipkyWidget(1, 9, plocha), 441, 124, 16, 21);
    // The field's text and the arrows' position are set separately, and both have to start at 1.
    delka_cisla_sipky->setPosition(1);
    pocitat_obrazky_od_popis = popis(QStringLiteral("Počítat obrázky od:"), 288, 148, 113);
    pocitat_obrazky_od = pole(416, 148, 41);
    pocitat_obrazky_od->setText(QStringLiteral("1"));
    // Ten digits allow 9999999999, more than a 32-bit integer holds, so the value has to be read
    // into 64 bits.
    pocitat_obrazky_od->setMaxLength(10);
    stahnout_obrazky = umisti(new QPushButton(QStringLiteral("Stáhnout obrázky"), plocha), 4, 168, 280, 30);
    stahnout_obrazky->setFont(tlacitko);
    nahled_popis = popis(QStringLiteral("Náhled obrázku:"), 288, 172, 94);
    nahled = umisti(new NahledWidget(plocha), 288, 189, 160, 120);
    prubeh_stahovani_popis = popis(QStringLiteral("Průběh stahování:"), 4, 204, 103);
    prubeh_stahovani = umisti(new PrubehWidget(plocha), 4, 220, 280, 30);
    prubeh_stahovani_info2 = umisti(new QLabel(plocha), 4, 256, 280, 20);
    prubeh_stahovani_info2->setWordWrap(true);
    prubeh_stahovani_info2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As wide as the listing: the text is never cut, and no relayout per report.
    prubeh_stahovani_info = umisti(new QLabel(plocha), 4, 284, 453, 16);
    prubeh_stahovani_info->setFont(pismo(QStringLiteral("Arial"), 13, true));

    createListing(plocha);

    HTTPGet1 = new THTTPGet(this);
    // The cast picks the assignment of the base, so only the TransferSettings part of the client
    // is replaced and the rest stays as constructed.
    static_cast<TransferSettings&>(*HTTPGet1) = programTransferSettings();
    HTTPGet1->WaitThread = false;

    Timer1 = new PostedTimer(this);

    // Each call puts its second widget right after its first, so the pairs have to stay chained in
    // this order. The arrows come last, not beside their field.
    setTabOrder(adresa1, adresa2);
    setTabOrder(adresa2, kam_ulozit);
    setTabOrder(kam_ulozit, vybrat_misto_tlacitko);
    setTabOrder(vybrat_misto_tlacitko, nazev_souboru);
    setTabOrder(nazev_souboru, delka_cisla);
    setTabOrder(delka_cisla, pocitat_obrazky_od);
    setTabOrder(pocitat_obrazky_od, stahnout_obrazky);
    setTabOrder(stahnout_obrazky, delka_cisla_sipky);
}

// Makes the listing a fixed grid: cells can't be edited, and columns can't be dragged or resized,
// so the widths set at the end hold. It needs the central widget as its parent.
void TForm1::createListing(QWidget* plocha)
{
    vypis_data = new VypisModel(this);
    // Ten rows of 16 pixels and the heading of 16 take 176 of the table's 190, so they fit without
    // a scroll bar. vymaz_vypis() resets to the same number.
    vypis_data->resetRows(10);
    vypis = umisti(new QTableView(plocha), 4, 308, 453, 190);
    vypis->setModel(vypis_data);
    vypis->setItemDelegate(new VypisDelegate(vypis));
    vypis->setFont(pismo(QStringLiteral("Arial"), 12));
    vypis->setSelectionBehavior(QAbstractItemView::SelectRows);
    vypis->setSelectionMode(QAbstractItemView::SingleSelection);
    vypis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vypis->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vypis->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    vypis->setFocusPolicy(Qt::ClickFocus);
    vypis->setWordWrap(false);
    // Tab pressed in the listing moves on to another control and does not step through the cells.
    vypis->setTabKeyNavigation(false);
    vypis->setShowGrid(true);
    vypis->verticalHeader()->hide();
    // Lets the rows be as low as the 16 pixels set next, whatever minimum the style would choose.
    vypis->verticalHeader()->setMinimumSectionSize(0);
    vypis->verticalHeader()->setDefaultSectionSize(16);
    vypis->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* hlavicka = vypis->horizontalHeader();
    // Qt's default minimum section is wider than the last column would allow.
    hlavicka->setMinimumSectionSize(0);
    hlavicka->setSectionResizeMode(QHeaderView::Fixed);
    hlavicka->setSectionsMovable(false);
    hlavicka->setSectionsClickable(false);
    hlavicka->setHighlightSections(false);
    hlavicka->setStretchLastSection(false);
    hlavicka->setFixedHeight(16);
    hlavicka->setFont(pismo(QStringLiteral("Arial"), 12));
    // The widths add up to 446 of 453 pixels. There is no horizontal scroll bar, so a wider sum
    // would put the last column out of reach. vypisMouseDown() takes a click in the strip left
    // over as one on no row.
    const int sirky[] = {175, 92, 107, 72};
    for (int i = 0; i < 4; ++i)
        vypis->setColumnWidth(i, sirky[i]);
}

// The actions connected here reach their handlers through run(), and a new one should too: a
// handler may throw, as Nastaveni1Click() does when saving fails. Ukončit, Návod, O aplikaci,
// Otevřít and Kopírovat are only created here, not connected.
void TForm1::createMenus()
{
    // The underlined letters: Alt+P and Alt+N open the menus, a letter chooses an item.
    QMenu* program = menuBar()->addMenu(QStringLiteral("&Program"));
    program->setObjectName(QStringLiteral("Program1"));
    NajitPosledni1 = program->addAction(QStringLiteral("&Najít poslední obrázek"));
    NajitPosledni1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // A letter may serve only one item of a menu, or pressing it would no longer choose directly:
    // here n is taken by the item above and s by Nastavení below, which leaves t.
    StahnoutNove1 = program->addAction(QStringLiteral("S&táhnout nové obrázky"));
    // The standard key brings the platform's whole list of refresh shortcuts, hence setShortcuts()
    // and not setShortcut().
    StahnoutNove1->setShortcuts(QKeySequence::Refresh);
    ZkontrolovatSlozku1 = program->addAction(QStringLiteral("&Zkontrolovat složku"));
    ZkontrolovatSlozku1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    NahledySerie1 = program->addAction(QStringLiteral("Náh&ledy série"));
    NahledySerie1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    HistorieSerii1 = program->addAction(QStringLiteral("&Historie sérií…"));
    Nastaveni1 = program->addAction(QStringLiteral("Na&stavení…"));
    program->addSeparator();
    Ukoncit1 = program->addAction(QStringLiteral("&Ukončit"));
    QMenu* napoveda = menuBar()->addMenu(QStringLiteral("&Nápověda"));
    napoveda->setObjectName(QStringLiteral("Napoveda1"));
    Navod1 = napoveda->addAction(QStringLiteral("&Návod"));
    Oaplikaci1 = napoveda->addAction(QStringLiteral("&O aplikaci"));

    PopupMenu1 = new QMenu(this);
    Otevrit1 = PopupMenu1->addAction(QStringLiteral("&Otevřít"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Kopirovat1 = PopupMenu1->addAction(QStringLiteral("&Kopírovat"));
    PopupMenu1->addSeparator();
    StahnoutPoskozene1 = PopupMenu1->addAction(QStringLiteral("&Stáhnout poškozené znovu"));
    StahnoutPoskozene1->setEnabled(false);   // until a check finds any

    connect(NajitPosledni1, &QAction::triggered, this, [this] { run([this] { NajitPosledni1Click(); }); });
    connect(StahnoutNove1, &QAction::triggered, this, [this] { run([this] { StahnoutNove1Click(); }); });
    connect(ZkontrolovatSlozku1, &QAction::triggered, this, [this] { run([this] { ZkontrolovatSlozku1Click(); }); });
    connect(StahnoutPoskozene1, &QAction::triggered, this, [this] { run([this] { StahnoutPoskozene1Click(); }); });
    connect(NahledySerie1, &QAction::triggered, this, [this] { run([this] { NahledySerie1Click(); }); });
    connect(HistorieSerii1, &QAction::triggered, this, [this] { run([this] { HistorieSerii1Click(); }); });
    connect(Nastaveni1, &QAction::triggered, this, [this] { run([this] { Nastaveni1Click(); }); });
    bindListingEdges();
}
