/*
 * Builds the settings dialog from the rows of settings_table() and reads its fields back into a
 * Nastaveni. The table and m_editors share one index: m_editors[i] is the field of row i, and the
 * unchecked casts here rest on create_editor() having picked the widget by the kind of that row's
 * field. The constructor makes the fields, lays them out on the pages, links those that depend on
 * one another and then fills them. OK goes through accept(), which checks the texts before the
 * dialog closes.
 */
#include "app/nastaveni_dialog.h"

#include "app/desktop.h"
#include "app/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The size is in pixels, so the text does not grow with the screen's dots per inch as a point size
// would, and keeps in step with heights fixed in pixels such as kLinesHeight.
QFont pismo(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// A block of lines shows four of them.
constexpr int kLinesHeight = 72;
// Pauses are edited in half seconds, and kept in tenths.
constexpr double kSecondsStep = 0.5;

// The labels keep the order of the choices, so an index in the combo box is also an index into the
// row's choices; follow_choice() relies on that.
QStringList choice_labels(std::span<const SettingChoice> choices)
{
    QStringList labels;
    for (const SettingChoice& c : choices)
        labels << utf8(c.label);
    return labels;
}

} // namespace

// The order of the steps matters: create_pages() and link_rows() look fields up in m_editors and
// use the buttons, so the loop over the table has to be finished before either runs.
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

    // The fields are the dialog's first children, so that the first of them
    // takes the focus and Tab goes through them before the buttons.
    for (const SettingRow& row : settings_table()) {
        // A field is made for every row, also for one that shares the line of the row before it;
        // skipping a row here would shift the index of those after it.
        m_editors.push_back(create_editor(row, pole));
        create_button(row.look.button);
    }

    auto* tlacitka = new QDialogButtonBox(this);
    ok = tlacitka->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    zrusit = tlacitka->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept() is virtual, so this runs the class's own version with its checks, although the base
    // class is named.
    connect(tlacitka, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(tlacitka, &QDialogButtonBox::rejected, this, &QDialog::reject);

    stranky = new QTabWidget(this);
    create_pages();
    auto* sloupec = new QVBoxLayout(this);
    // The dialog keeps to the size its layout asks for, and the user cannot drag it larger.
    sloupec->setSizeConstraint(QLayout::SetFixedSize);
    sloupec->addWidget(stranky);
    sloupec->addWidget(tlacitka);

    // Linked before filled, so the links also act on the values given. With a lower end of 3 and
    // an upper end of 1, the lower one's row coming first, 3 lifts the upper field to 3, and then
    // its own 1 pulls the lower down to 1.
    link_rows();
    show_values(n);
}

// The type of the member pointer in the row decides the widget. show_values() and nastaveni() cast
// back to the same widget without a check, so a new kind of field or another widget has to be
// changed in all three.
QWidget* NastaveniDialog::create_editor(const SettingRow& row, const QFont& pole)
{
    const SettingValue& v = row.value;
    QWidget* w = std::visit(
        Overloaded{
            [&](int Nastaveni::*) -> QWidget* {
                auto* spin = new QSpinBox(this);
                spin->setRange(v.range.min, v.range.max);
                spin->setSingleStep(row.look.step);
                // Qt shows this text in place of the range's minimum, whatever that is, so it
                // speaks of zero only in a row whose range starts at 0.
                spin->setSpecialValueText(utf8(row.look.zeroText));
                return spin;
            },
            [&](bool Nastaveni::*) -> QWidget* { return new QCheckBox(utf8(row.look.label), this); },
            [&](double Nastaveni::*) -> QWidget* {
                auto* spin = new QDoubleSpinBox(this);
                // What is typed is held between 0 and the row's own limit. The arrows add half a
                // second to the value as it stands: 0.3 becomes 0.8, not 0.5.
                spin->setRange(0, v.most);
                spin->setDecimals(1);
                spin->setSingleStep(kSecondsStep);
                return spin;
            },
            [&](QString Nastaveni::*) { return create_text_editor(row); },
            [&](const ChoiceField&) -> QWidget* {
                auto* combo = new QComboBox(this);
                combo->addItems(choice_labels(v.choices));
                return combo;
            },
        },
        v.field);
    // A check box keeps the captions' face.
    if (!qobject_cast<QCheckBox*>(w))
        w->setFont(pole);
    return w;
}

// Both one-line shapes leave the switch for the plain line at the end; a file name differs only
// when it is read, where nastaveni() trims it.
QWidget* NastaveniDialog::create_text_editor(const SettingRow& row)
{
    const SettingValue& v = row.value;
    switch (v.shape) {
    case TextShape::Lines: {
        auto* lines = new QPlainTextEdit(this);
        // Without this, Tab would put a tab character into the text and the keyboard could not
        // leave the field with it.
        lines->setTabChangesFocus(true);
        lines->setLineWrapMode(QPlainTextEdit::NoWrap);
        lines->setFixedSize(row.look.width, kLinesHeight);
        return lines;
    }
    case TextShape::Offered: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        // The fallback heads the list, before the offers. A row of this shape must hold its
        // fallback as a const char*, or std::get throws while the dialog is being built.
        combo->addItem(utf8(std::get<const char*>(v.fallback)));
        for (const char* offer : v.offers)
            combo->addItem(utf8(offer));
        combo->setMinimumWidth(row.look.width);
        // A long offer does not widen the box; the row's width above sets its least size.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return combo;
    }
    case TextShape::Line:
    case TextShape::FileName:
        break;
    }
    auto* line = new QLineEdit(this);
    line->setMinimumWidth(row.look.width);
    return line;
}

// A button that no row asks for is never made and its pointer stays null, which is why link_rows()
// tests smazat_historii before connecting it.
void NastaveniDialog::create_button(SettingButton button)
{
    switch (button) {
    case SettingButton::ChooseCookies:
        vybrat_cookies = new QPushButton(QStringLiteral("Vybrat…"), this);
        break;
    case SettingButton::ClearHistory:
        smazat_historii = new QPushButton(QStringLiteral("Smazat historii"), this);
        break;
    case SettingButton::None:
        break;
    }
}

// The tabs come in the order of this list, and accept() opens a page by the number of its
// SettingPage value, so the list has to follow the values of the enum.
void NastaveniDialog::create_pages()
{
    const auto rows = settings_table();
    for (SettingPage page : {SettingPage::Stahovani, SettingPage::Server}) {
        auto* stranka = new QWidget;
        // The tab widget takes the page over, and the page's form then takes the fields, which
        // until now were children of the dialog.
        stranky->addTab(stranka, setting_page_title(page));
        auto* form = new QFormLayout(stranka);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        form->setLabelAlignment(Qt::AlignLeft);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].look.page == page && !rows[i].look.sameLine)
                add_row(form, i);
    }
}

// A field, with what shares its line: its button, or the row after it with
// that row's label between them.
void NastaveniDialog::add_row(QFormLayout* form, std::size_t i)
{
    // A row marked sameLine is passed over by create_pages() and placed here by the row before it.
    // That row must therefore be neither a check box nor the one with the cookies button, since
    // those branches come first.
    const auto rows = settings_table();
    const SettingLook& look = rows[i].look;
    QWidget* field = m_editors[i];
    // A check box carries its label itself, so it spans both columns of the form.
    if (qobject_cast<QCheckBox*>(field)) {
        form->addRow(field);
    } else if (look.button == SettingButton::ChooseCookies) {
        auto* line = new QHBoxLayout;
        line->addWidget(field);
        line->addWidget(vybrat_cookies);
        form->addRow(utf8(look.label), line);
    } else if (i + 1 < rows.size() && rows[i + 1].look.sameLine) {
        auto* line = new QHBoxLayout;
        line->addWidget(field);
        line->addWidget(new QLabel(utf8(rows[i + 1].look.label), form->parentWidget()));
        line->addWidget(m_editors[i + 1]);
        // The stretch takes the spare width, so the two fields stay side by side at the left.
        line->addStretch();
        form->addRow(utf8(look.label), line);
    } else {
        form->addRow(utf8(look.label), field);
    }
    // Outside the branches above, so the button gets a line of its own below the field, whichever
    // way that field was laid out.
    if (look.button == SettingButton::ClearHistory)
        form->addRow(smazat_historii);
}

// What one row's field does to another's: a choice that takes a text lets its
// text be edited; a range's ends stay a range whichever is moved.
void NastaveniDialog::link_rows()
{
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingValue& v = rows[i].value;
        if (v.choiceText)
            connect(static_cast<QComboBox*>(m_editors[i]), &QComboBox::currentIndexChanged, this,
                    [this, i] { follow_choice(i); });
        if (v.floor) {
            // The row that names a floor is the upper end, and the floor is the member of the
            // lower one. With 2.0 and 3.0, raising the lower to 3.5 sets the upper to 3.5; its
            // signal then finds the lower no greater, so the two handlers do not chase each other.
            auto* top = static_cast<QDoubleSpinBox*>(m_editors[i]);
            auto* bottom = static_cast<QDoubleSpinBox*>(m_editors[setting_index(v.floor)]);
            connect(bottom, &QDoubleSpinBox::valueChanged, this, [top](double d) {
                if (top->value() < d)
                    top->setValue(d);
            });
            connect(top, &QDoubleSpinBox::valueChanged, this, [bottom](double d) {
                if (bottom->value() > d)
                    bottom->setValue(d);
            });
        }
    }
    if (smazat_historii)
        connect(smazat_historii, &QPushButton::clicked, this, &NastaveniDialog::ask_to_clear_history);
    // No null check is needed here: a row that asks for this button has had it made by
    // create_button().
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].look.button == SettingButton::ChooseCookies)
            connect(vybrat_cookies, &QPushButton::clicked, this, [this, i] { choose_cookies(i); });
}

// With nothing chosen the index is -1 and the text is disabled. Disabling keeps what is written
// there, so nastaveni() still returns it and accept() still checks it.
void NastaveniDialog::follow_choice(std::size_t row)
{
    const SettingValue& v = settings_table()[row].value;
    const int c = static_cast<QComboBox*>(m_editors[row])->currentIndex();
    m_editors[setting_index(v.choiceText)]->setEnabled(c >= 0 && v.choices[std::size_t(c)].takesText);
}

// The number fields hold a value to their range: a stored 500 in a field that ends at 100 shows as
// 100, and is read back as 100.
void NastaveniDialog::show_values(const Nastaveni& n)
{
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* w = m_editors[i];
        std::visit(Overloaded{
                       [&](int Nastaveni::* m) { static_cast<QSpinBox*>(w)->setValue(n.*m); },
                       [&](bool Nastaveni::* m) { static_cast<QCheckBox*>(w)->setChecked(n.*m); },
                       [&](double Nastaveni::* m) { static_cast<QDoubleSpinBox*>(w)->setValue(n.*m); },
                       [&](const ChoiceField& f) { static_cast<QComboBox*>(w)->setCurrentIndex(f.get(n)); },
                       [&](QString Nastaveni::* m) {
                           // One kind of member has three possible widgets, so they are tried in
                           // turn; what is neither a line nor a block of lines must be the
                           // editable combo box, which also takes a text that is not among its
                           // items.
                           if (auto* line = qobject_cast<QLineEdit*>(w))
                               line->setText(n.*m);
                           else if (auto* lines = qobject_cast<QPlainTextEdit*>(w))
                               lines->setPlainText(n.*m);
                           else
                               static_cast<QComboBox*>(w)->setCurrentText(n.*m);
                       },
                   },
                   rows[i].value.field);
    }
    // A choice left at its first item has not said whether its text may be edited.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value.choiceText)
            follow_choice(i);
}

// Starts from a default Nastaveni, not from the one the dialog was opened with, so a member that
// has no row in the table comes back with its default.
Nastaveni NastaveniDialog::nastaveni() const
{
    Nastaveni n;
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QWidget* w = m_editors[i];
        const SettingValue& v = rows[i].value;
        std::visit(Overloaded{
                       [&](int Nastaveni::* m) { n.*m = static_cast<const QSpinBox*>(w)->value(); },
                       [&](bool Nastaveni::* m) { n.*m = static_cast<const QCheckBox*>(w)->isChecked(); },
                       [&](double Nastaveni::* m) { n.*m = static_cast<const QDoubleSpinBox*>(w)->value(); },
                       [&](const ChoiceField& f) { f.set(n, static_cast<const QComboBox*>(w)->currentIndex()); },
                       [&](QString Nastaveni::* m) {
                           // A file name loses the blanks around it; other lines are returned
                           // exactly as typed.
                           if (auto* line = qobject_cast<const QLineEdit*>(w))
                               n.*m = v.shape == TextShape::FileName ? line->text().trimmed() : line->text();
                           else if (auto* lines = qobject_cast<const QPlainTextEdit*>(w))
                               n.*m = lines->toPlainText();
                           else
                               n.*m = static_cast<const QComboBox*>(w)->currentText();
                       },
                   },
                   v.field);
    }
    return n;
}

// Checks what the fields say now, in the order of the table, and stops at the first text refused.
// The base accept() is then not reached, so the dialog stays open with everything typed still in
// it.
void NastaveniDialog::accept()
{
    const Nastaveni n = nastaveni();
    for (const SettingRow& row : settings_table()) {
        const auto* text = std::get_if<QString Nastaveni::*>(&row.value.field);
        if (!text || !row.value.check)
            continue;
        if (const auto chyba = row.value.check(n.*(*text))) {
            // The page is turned first, so that the field at fault is in sight behind the message.
            stranky->setCurrentIndex(int(row.look.page));
            m_editors[setting_index(*text)]->setFocus();
            message_box::show(this, QStringLiteral("Chyba"), *chyba, BoxIcon::Error);
            return;
        }
    }
    QDialog::accept();
}

void NastaveniDialog::ask_to_clear_history()
{
    // With no function set, nothing is asked. The answer is the index of the button, so 0 is
    // "Smazat", and any other answer leaves the history alone.
    if (smaz_historii
        && message_box::ask(this, QStringLiteral("Smazat historii"),
                            QStringLiteral("Smazat historii všech sérií? Stažené soubory zůstanou."),
                            BoxIcon::Question, {QStringLiteral("Smazat"), QStringLiteral("Zrušit")})
               == 0)
        smaz_historii();
}

// The chooser opens in the folder of the file named now: /data/cookies.txt opens /data, and an
// empty field opens the home folder. A cancelled choice returns an empty name and leaves the field
// as it was.
void NastaveniDialog::choose_cookies(std::size_t row)
{
    auto* line = static_cast<QLineEdit*>(m_editors[row]);
    const QString dosavadni = line->text().trimmed();
    const QString soubor = desktop::chooseFile(this, QStringLiteral("Vyberte soubor cookies (cookies.txt):"),
                                               dosavadni.isEmpty() ? QDir::homePath() : QFileInfo(dosavadni).path());
    if (!soubor.isEmpty())
        line->setText(soubor);
}
