#include "app/nastaveni_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

QFont pismo(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

// The combos list their choices in the order of the enums' values.
const int kVlastniText = int(Nastaveni::Referer::Vlastni);

} // namespace

NastaveniDialog::NastaveniDialog(const Nastaveni& n, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nastavení"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The main window's faces: Arial for captions, Tahoma for what is edited.
    setFont(pismo(QStringLiteral("Arial"), 13));
    const QFont pole = pismo(QStringLiteral("Tahoma"), 11);

    soucasne = new QSpinBox(this);
    soucasne->setRange(1, 8);
    pri_chybe = new QComboBox(this);
    pri_chybe->addItems({QStringLiteral("ukončit stahování"), QStringLiteral("přeskočit a pokračovat")});
    opakovani = new QSpinBox(this);
    opakovani->setRange(0, 10);
    referer = new QComboBox(this);
    referer->addItems(
        {QStringLiteral("neodesílat"), QStringLiteral("složku adresy obrázku"), QStringLiteral("vlastní text:")});
    referer_text = new QLineEdit(this);
    referer_text->setMinimumWidth(260);   // room for an address
    mezera = new QSpinBox(this);
    mezera->setRange(0, 20);
    mezera->setFont(pole);
    preskocit_existujici = new QCheckBox(QStringLiteral("Přeskočit obrázky, které už ve složce jsou"), this);
    predem = new QCheckBox(QStringLiteral("Žádat o další obrázek předem"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{soucasne, pri_chybe, opakovani, referer, referer_text})
        w->setFont(pole);

    auto* tlacitka = new QDialogButtonBox(this);
    ok = tlacitka->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    zrusit = tlacitka->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(tlacitka, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(tlacitka, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(QStringLiteral("Stahovat současně:"), soucasne);
    form->addRow(QStringLiteral("Když obrázek nejde stáhnout:"), pri_chybe);
    form->addRow(QStringLiteral("Počet opakování:"), opakovani);
    form->addRow(QStringLiteral("Odesílat Referer:"), referer);
    form->addRow(QString(), referer_text);
    form->addRow(QStringLiteral("Hledání konce přeskočí chybějících čísel:"), mezera);
    form->addRow(preskocit_existujici);
    form->addRow(predem);
    form->addRow(tlacitka);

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
    mezera->setValue(n.probe_gap);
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
    n.probe_gap = mezera->value();
    return n;
}
