#include "app/nastaveni_dialog.h"

#include "app/desktop.h"
#include "app/message_box.h"
#include "job/hlavicky.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QFont pismo(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

// The combos list their choices in the order of the enums' values.
const int kVlastniText = int(Nastaveni::Referer::Vlastni);

// Browsers' own agents, for galleries that answer only those; worth bringing
// up to date with the browsers' releases.
const QString kFirefoxLinux =
    QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0");
const QString kChromeWindows = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                              "(KHTML, like Gecko) Chrome/143.0.0.0 Safari/537.36");

} // namespace

NastaveniDialog::NastaveniDialog(const Nastaveni& n, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nastavení"));
    // A dialog takes the process's locale, not the window's: its decimal
    // fields read "0,0" whatever the machine's locale is.
    setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The main window's faces: Arial for captions, Tahoma for what is edited.
    setFont(pismo(QStringLiteral("Arial"), 13));
    const QFont pole = pismo(QStringLiteral("Tahoma"), 11);

    soucasne = new QSpinBox(this);
    soucasne->setRange(kParallelRange.min, kParallelRange.max);
    pri_chybe = new QComboBox(this);
    pri_chybe->addItems({QStringLiteral("ukončit stahování"), QStringLiteral("přeskočit a pokračovat")});
    opakovani = new QSpinBox(this);
    opakovani->setRange(kRetriesRange.min, kRetriesRange.max);
    referer = new QComboBox(this);
    referer->addItems(
        {QStringLiteral("neodesílat"), QStringLiteral("složku adresy obrázku"), QStringLiteral("vlastní text:")});
    referer_text = new QLineEdit(this);
    referer_text->setMinimumWidth(260);   // room for an address
    mezera = new QSpinBox(this);
    mezera->setRange(kProbeGapRange.min, kProbeGapRange.max);
    mezera->setFont(pole);
    preskocit_existujici = new QCheckBox(QStringLiteral("Přeskočit obrázky, které už ve složce jsou"), this);
    predem = new QCheckBox(QStringLiteral("Žádat o další obrázek předem"), this);
    historie = new QCheckBox(QStringLiteral("Pamatovat si stažené série (Historie sérií)"), this);
    znovu_smazane = new QCheckBox(QStringLiteral("Stáhnout nové: stáhnout znovu i smazané obrázky"), this);
    smazat_historii = new QPushButton(QStringLiteral("Smazat historii"), this);
    zastupne = new QCheckBox(QStringLiteral("Neukládat zástupné obrázky za chybějící čísla"), this);
    cas_serveru = new QCheckBox(QStringLiteral("Nastavit souborům čas změny podle serveru"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{soucasne, pri_chybe, opakovani, referer, referer_text})
        w->setFont(pole);

    auto* tlacitka = new QDialogButtonBox(this);
    ok = tlacitka->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    zrusit = tlacitka->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(tlacitka, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(tlacitka, &QDialogButtonBox::rejected, this, &QDialog::reject);

    stranky = new QTabWidget(this);
    auto* stahovani = new QWidget;
    stranky->addTab(stahovani, QStringLiteral("Stahování"));
    auto* form = new QFormLayout(stahovani);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(QStringLiteral("Stahovat současně:"), soucasne);
    form->addRow(QStringLiteral("Když obrázek nejde stáhnout:"), pri_chybe);
    form->addRow(QStringLiteral("Počet opakování:"), opakovani);
    form->addRow(QStringLiteral("Odesílat Referer:"), referer);
    form->addRow(QString(), referer_text);
    form->addRow(QStringLiteral("Mezera v číslování při hledání konce:"), mezera);
    form->addRow(preskocit_existujici);
    form->addRow(predem);
    form->addRow(historie);
    form->addRow(znovu_smazane);
    form->addRow(smazat_historii);
    form->addRow(zastupne);
    form->addRow(cas_serveru);
    stranky->addTab(vytvor_server(pole), QStringLiteral("Server"));

    auto* sloupec = new QVBoxLayout(this);
    sloupec->setSizeConstraint(QLayout::SetFixedSize);
    sloupec->addWidget(stranky);
    sloupec->addWidget(tlacitka);

    connect(referer, &QComboBox::currentIndexChanged, this,
            [this](int i) { referer_text->setEnabled(i == kVlastniText); });

    soucasne->setValue(n.parallel);
    pri_chybe->setCurrentIndex(int(n.on_error));
    opakovani->setValue(n.retries);
    referer->setCurrentIndex(int(n.referer));
    referer_text->setText(n.referer_text);
    referer_text->setEnabled(referer->currentIndex() == kVlastniText);
    preskocit_existujici->setChecked(n.skip_existing);
    predem->setChecked(n.prefetch);
    zastupne->setChecked(n.placeholders);
    cas_serveru->setChecked(n.server_time);
    mezera->setValue(n.probe_gap);
    historie->setChecked(n.history);
    znovu_smazane->setChecked(n.refetch_deleted);
    connect(smazat_historii, &QPushButton::clicked, this, [this] {
        if (smaz_historii
            && message_box::ask(this, QStringLiteral("Smazat historii"),
                                QStringLiteral("Smazat historii všech sérií? Stažené soubory zůstanou."),
                                BoxIcon::Question, {QStringLiteral("Smazat"), QStringLiteral("Zrušit")})
                   == 0)
            smaz_historii();
    });

    identifikace->setCurrentText(n.user_agent);
    soubor_cookies->setText(n.cookies_file);
    dalsi_hlavicky->setPlainText(n.headers);
    pauza_od->setValue(n.pause_min);
    pauza_do->setValue(n.pause_max);
    spojeni_na_server->setValue(n.max_per_server);
    omezit_rychlost->setValue(n.max_speed);
}

QWidget* NastaveniDialog::vytvor_server(const QFont& pole)
{
    auto* stranka = new QWidget;
    identifikace = new QComboBox(stranka);
    identifikace->setEditable(true);
    identifikace->addItems({vychozi_agent(), kFirefoxLinux, kChromeWindows});
    identifikace->setMinimumWidth(300);
    identifikace->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    soubor_cookies = new QLineEdit(stranka);
    soubor_cookies->setMinimumWidth(220);
    vybrat_cookies = new QPushButton(QStringLiteral("Vybrat…"), stranka);
    dalsi_hlavicky = new QPlainTextEdit(stranka);
    dalsi_hlavicky->setTabChangesFocus(true);
    dalsi_hlavicky->setLineWrapMode(QPlainTextEdit::NoWrap);
    dalsi_hlavicky->setFixedSize(300, 72);
    pauza_od = new QDoubleSpinBox(stranka);
    pauza_do = new QDoubleSpinBox(stranka);
    for (QDoubleSpinBox* p : {pauza_od, pauza_do}) {
        p->setRange(0, kNejdelsiPauza);
        p->setDecimals(1);
        p->setSingleStep(0.5);
    }
    spojeni_na_server = new QSpinBox(stranka);
    spojeni_na_server->setRange(kMaxPerServerRange.min, kMaxPerServerRange.max);
    spojeni_na_server->setSpecialValueText(QStringLiteral("bez omezení"));
    omezit_rychlost = new QSpinBox(stranka);
    omezit_rychlost->setRange(kMaxSpeedRange.min, kMaxSpeedRange.max);
    omezit_rychlost->setSingleStep(64);
    omezit_rychlost->setSpecialValueText(QStringLiteral("bez omezení"));
    for (QWidget* w : std::initializer_list<QWidget*>{identifikace, soubor_cookies, dalsi_hlavicky, pauza_od,
                                                      pauza_do, spojeni_na_server, omezit_rychlost})
        w->setFont(pole);

    auto* cookies = new QHBoxLayout;
    cookies->addWidget(soubor_cookies);
    cookies->addWidget(vybrat_cookies);
    auto* pauza = new QHBoxLayout;
    pauza->addWidget(pauza_od);
    pauza->addWidget(new QLabel(QStringLiteral("až"), stranka));
    pauza->addWidget(pauza_do);
    pauza->addStretch();

    auto* form = new QFormLayout(stranka);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(QStringLiteral("Identifikace programu (User-Agent):"), identifikace);
    form->addRow(QStringLiteral("Soubor cookies:"), cookies);
    form->addRow(QStringLiteral("Další hlavičky:"), dalsi_hlavicky);
    form->addRow(QStringLiteral("Pauza mezi obrázky (s):"), pauza);
    form->addRow(QStringLiteral("Nejvýš spojení na server:"), spojeni_na_server);
    form->addRow(QStringLiteral("Omezit rychlost na (KiB/s):"), omezit_rychlost);

    // The range stays a range whichever end is moved.
    connect(pauza_od, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (pauza_do->value() < v)
            pauza_do->setValue(v);
    });
    connect(pauza_do, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (pauza_od->value() > v)
            pauza_od->setValue(v);
    });
    connect(vybrat_cookies, &QPushButton::clicked, this, [this] {
        const QString dosavadni = soubor_cookies->text().trimmed();
        const QString soubor = desktop::chooseFile(this, QStringLiteral("Vyberte soubor cookies (cookies.txt):"),
                                                   dosavadni.isEmpty() ? QDir::homePath() : QFileInfo(dosavadni).path());
        if (!soubor.isEmpty())
            soubor_cookies->setText(soubor);
    });
    return stranka;
}

void NastaveniDialog::accept()
{
    if (const auto chyba = rozloz_hlavicky(dalsi_hlavicky->toPlainText()).chyba) {
        stranky->setCurrentIndex(1);
        dalsi_hlavicky->setFocus();
        message_box::show(this, QStringLiteral("Chyba"), *chyba, BoxIcon::Error);
        return;
    }
    QDialog::accept();
}

Nastaveni NastaveniDialog::nastaveni() const
{
    Nastaveni n;
    n.parallel = soucasne->value();
    n.on_error = Nastaveni::PriChybe(pri_chybe->currentIndex());
    n.retries = opakovani->value();
    n.referer = Nastaveni::Referer(referer->currentIndex());
    n.referer_text = referer_text->text();
    n.skip_existing = preskocit_existujici->isChecked();
    n.prefetch = predem->isChecked();
    n.placeholders = zastupne->isChecked();
    n.server_time = cas_serveru->isChecked();
    n.probe_gap = mezera->value();
    n.history = historie->isChecked();
    n.refetch_deleted = znovu_smazane->isChecked();
    n.user_agent = identifikace->currentText();
    n.cookies_file = soubor_cookies->text().trimmed();
    n.headers = dalsi_hlavicky->toPlainText();
    n.pause_min = pauza_od->value();
    n.pause_max = pauza_do->value();
    n.max_per_server = spojeni_na_server->value();
    n.max_speed = omezit_rychlost->value();
    return n;
}
