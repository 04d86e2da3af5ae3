// The window on the offscreen platform: fields, filters, menus and the preview load.

#include "app/desktop.h"
#include "app/message_box.h"
#include "app/nastaveni_dialog.h"
#include "app/nahled_widget.h"
#include "app/pixlovec_f.h"
#include "app/vypis_model.h"
#include "app/preview_load.h"
#include "app/qt_translations.h"
#include "app/sipky_widget.h"

#include "fixtures.h"
#include "window_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QtTest>

#include <functional>
#include <memory>

// Checks the main window and its dialogs through the widgets a user touches, on the fixture taken
// from WindowRig: the window w, the folder dir, the settings folder and the list of recorded
// boxes. Tests with a _data function run once for every row of their table. File and folder
// choosers are replaced by hooks that return prepared answers. The settings dialog is modal, so
// its tests pass their steps to withSettingsDialog(), which runs them while the menu action is
// still waiting for the dialog to close.
class TestWindow : public QObject, protected WindowRig {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutMatchesTheDesign();
    void headingsAndDefaultFolder();
    void listingPaintsAsTheStyleDoes();
    void typedText_data();
    void typedText();
    void pastedText_data();
    void pastedText();
    void arrowsAndDigitStayInStep();
    void tabLeavesTheDigitFields();
    void addressesParseAsTheyAreEdited();
    void folderChooser();
    void menuBoxes();
    void realBoxKeepsTheInstructionsLines();
    void settingsDialog();
    void damagedSettingsFileIsWrittenAnewWithoutAlarm();
    void qtsOwnTextsAreCzech();
    void settingsServerPage();
    void czechNumbersWhateverTheLocale();
    void errorBoxAddsFullStop_data();
    void errorBoxAddsFullStop();
    void previewLoad_data();
    void previewLoad();
    void largePhotoIsDecodedReduced();

private:
    // Opens the settings through the menu and hands the modal dialog to act,
    // which closes it.
    void withSettingsDialog(const std::function<void(NastaveniDialog&)>& act);
};

void TestWindow::initTestCase()
{
    setUpRig();
}

void TestWindow::init()
{
    openWindow();
}

void TestWindow::cleanup()
{
    closeWindow();
}

// The window has a fixed size, so the design can be checked as exact pixel rectangles.
void TestWindow::layoutMatchesTheDesign()
{
    QCOMPARE(w->centralWidget()->size(), QSize(462, 502));
    QCOMPARE(w->windowTitle(), QString("Pixlovec"));
    QVERIFY(w->minimumSize() == w->maximumSize());   // cannot be resized
    QCOMPARE(w->adresa1->geometry(), QRect(4, 16, 453, 21));
    QCOMPARE(w->vypis->geometry(), QRect(4, 308, 453, 190));
    QCOMPARE(w->nahled->geometry(), QRect(288, 189, 160, 120));
    QCOMPARE(w->stahnout_obrazky->geometry(), QRect(4, 168, 280, 30));
    QCOMPARE(w->stahnout_obrazky->text(), QString("Stáhnout obrázky"));
    QCOMPARE(w->delka_cisla_sipky->geometry(), QRect(441, 124, 16, 21));

    // QFontInfo tells which font is really used, while QFont::family() would only repeat the one
    // asked for. The check therefore needs Liberation Sans to be installed.
    QCOMPARE(QFontInfo(w->adresa2_popis->font()).family(), QString("Liberation Sans"));
    QCOMPARE(w->adresa2_popis->font().pixelSize(), 13);
    // Every caption whole: no label narrower than its text.
    for (QLabel* l : w->findChildren<QLabel*>()) {
        // An empty label has nothing to cut off, and a wrapped one may rightly be narrower than
        // its text on a single line.
        if (l->text().isEmpty() || l->wordWrap())
            continue;
        QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
    }
    QVERIFY(w->adresa2_popis->width() <= 237);

    // Counts the heading row and ten data rows. The model's own indexes count data rows only, so
    // index 9 below is the tenth picture.
    QCOMPARE(w->vypis_rows(), 11);
    QCOMPARE(w->vypis->columnWidth(0), 175);
    QCOMPARE(w->vypis->columnWidth(3), 72);
    // Ten rows of 16 px take 160 of the listing's 190 px, which leaves 30 px for the heading and
    // the frame.
    QCOMPARE(w->vypis->rowHeight(0), 16);
    QVERIFY(!w->vypis->horizontalScrollBar()->isVisible());
    QVERIFY(!w->vypis->verticalScrollBar()->isVisible());
    // The tenth data row is fully visible.
    QVERIFY(w->vypis->visualRect(w->vypis->model()->index(9, 0)).bottom() < w->vypis->viewport()->height());

    QStringList menus;
    for (QAction* a : w->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"&Program", "&Nápověda"}));
    QStringList popup;
    // Separators are written as dashes, so one comparison covers the captions, their order and
    // their grouping.
    for (QAction* a : w->PopupMenu1->actions())
        popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, (QStringList{"&Otevřít", "-", "&Kopírovat", "-", "&Stáhnout poškozené znovu"}));
}

// Grabs the listing with its own delegate and again with a plain QStyledItemDelegate, and demands
// images equal pixel for pixel.
void TestWindow::listingPaintsAsTheStyleDoes()
{
    // The listing keeps pictures of its cells between frames; what it shows
    // is what the style paints, for every kind of cell, selected, focused,
    // cut short, and after its text changed.
    const QString longName = QString("velmi_dlouhy_nazev_obrazku_%1.jpg").arg(QString(40, 'x'));
    // One row fits its columns, one has a name too long for the 175 px column and must be cut
    // short, and one has accented letters and empty cells.
    const QStringList row[] = {{"obr001.jpg", "Stažen", "20 480", "100"},
                               {longName, "Nelze stáhnout", "1 234 567 890", "7"},
                               {"Žluťoučký kůň.jpg", "Stahuje se", "", ""}};
    w->vypis_data->resetRows(12);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            w->vypis_data->setCell(r, c, row[r][c]);
    // Cells are set one by one and flushed together. The flush comes before the grab, so that the
    // view already knows of all of them.
    w->vypis_data->flush();
    // The current cell is the one with the long name, so selection, focus and shortened text are
    // tried together in a single cell.
    w->vypis->setCurrentIndex(w->vypis_data->index(1, 0));
    w->activateWindow();
    // Selection colours and the focus frame can depend on whether the window is active. Without
    // this wait, the first image could be taken in one state and the reference in the other.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->vypis->setFocus();
    QTRY_VERIFY(w->vypis->hasFocus());
    auto shot = [this] { return w->vypis->viewport()->grab().toImage(); };
    // Two grabs on purpose: the first can fill the store of cell pictures and the second can draw
    // from it. Both have to match the style.
    const QImage cachedFirst = shot();
    const QImage cachedAgain = shot();
    // setItemDelegate() takes no ownership, so the listing's own delegate survives the exchange
    // and can be put back further down.
    QAbstractItemDelegate* ours = w->vypis->itemDelegate();
    QStyledItemDelegate plain;
    w->vypis->setItemDelegate(&plain);
    const QImage styled = shot();
    QCOMPARE(cachedFirst, styled);
    QCOMPARE(cachedAgain, styled);

    // A changed cell is painted anew, not from its old picture.
    w->vypis_data->setCell(0, 1, "Zastaveno");
    w->vypis_data->flush();
    // The reference for the new text is taken while the plain delegate is still in place. The
    // listing's own delegate last painted the old text, so an outdated picture would show in the
    // comparison after it returns.
    const QImage styledChanged = shot();
    w->vypis->setItemDelegate(ours);
    QCOMPARE(shot(), styledChanged);
    // Makes sure that the change is visible at all; otherwise the comparison above would prove
    // nothing.
    QVERIFY(styledChanged != styled);
}

void TestWindow::headingsAndDefaultFolder()
{
    QCOMPARE(w->vypis_cell(0, 0), QString("Název obrázku"));
    QCOMPARE(w->vypis_cell(0, 1), QString("Stav"));
    QCOMPARE(w->vypis_cell(0, 2), QString("Velikost (v bajtech)"));
    QCOMPARE(w->vypis_cell(0, 3), QString("Staženo (%)"));
    // The folder of the program is offered with a slash at its end, which applicationDirPath()
    // does not supply.
    QCOMPARE(w->kam_ulozit->text(), QCoreApplication::applicationDirPath() + "/");
    QCOMPARE(w->vybrat_misto, w->kam_ulozit->text());
    // -1 stands for no number read yet. It cannot be confused with a picture number 0.
    QCOMPARE(w->stav_stahovani().prvni_cislo, qint64(-1));
    QCOMPARE(w->stav_stahovani().posledni_cislo, qint64(-1));
    QVERIFY(boxes.isEmpty());
}

// In the typed column \b stands for the Backspace key. An empty start leaves the field as the
// window opened it.
void TestWindow::typedText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("width: a digit replaces") << "delka_cisla" << "" << "7" << "7";
    QTest::newRow("width: 0 becomes 1") << "delka_cisla" << "" << "0" << "1";
    // The keys are dropped before they reach the field, so even the selected text is not replaced
    // and the 1 stays.
    QTest::newRow("width: letters discarded") << "delka_cisla" << "" << "a-" << "1";
    // Backspace deletes the selected 5. The width may not be empty, so the field falls back to 1;
    // the counter in the same case falls back to 0.
    QTest::newRow("width: backspace leaves 1") << "delka_cisla" << "5" << "\b" << "1";
    QTest::newRow("counter: digits") << "pocitat_obrazky_od" << "" << "120" << "120";
    // Only the letter and the space are lost; the digits around them join into 123.
    QTest::newRow("counter: letters discarded") << "pocitat_obrazky_od" << "" << "1x2 3" << "123";
    QTest::newRow("counter: emptied becomes 0") << "pocitat_obrazky_od" << "" << "\b" << "0";
    // Of the twelve digits typed the first ten are kept and the last two ignored.
    QTest::newRow("counter: at most 10") << "pocitat_obrazky_od" << "" << "123456789012" << "1234567890";
}

void TestWindow::typedText()
{
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    auto* e = field == "delka_cisla" ? w->delka_cisla : w->pocitat_obrazky_od;
    if (!start.isEmpty())
        e->setText(start);
    e->setFocus();
    e->selectAll();   // typing replaces the selection
    // The keys go in one at a time, so that the rules for the field act after each one, as they do
    // under a user's hands.
    for (QChar c : typed) {
        if (c == '\b')
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, QString(c));
    }
    QTEST(e->text(), "result");
}

void TestWindow::pastedText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");
    // Unlike typing, which drops single letters, a paste is judged as a whole: 12a does not become
    // 12 but falls back to 0.
    QTest::newRow("counter: 12a") << "pocitat_obrazky_od" << "12a" << "0";
    QTest::newRow("counter: 45") << "pocitat_obrazky_od" << "45" << "45";
    QTest::newRow("width: x") << "delka_cisla" << "x" << "1";
    QTest::newRow("width: 0") << "delka_cisla" << "0" << "1";
}

void TestWindow::pastedText()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    auto* e = field == "delka_cisla" ? w->delka_cisla : w->pocitat_obrazky_od;
    // The text must be on the clipboard before the shortcut is tried, or an unchanged field would
    // say nothing about the filter.
    QGuiApplication::clipboard()->setText(pasted);
    // Ctrl+V is discarded by the key filter...
    e->setFocus();
    e->selectAll();
    const QString before = e->text();
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e->text(), before);
    // ...while a paste from the context menu reaches the change rule.
    e->selectAll();
    // paste() sends no key event, so the key filter has no part in it and the rule that watches
    // the text must do the work.
    e->paste();
    QTEST(e->text(), "result");
}

// The arrows and the field show the same number, whichever of them is changed. The range is 1 to
// 9: two clicks up from 1 give 3, a click up at 9 leaves 9, and a click down at 1 leaves 1.
void TestWindow::arrowsAndDigitStayInStep()
{
    QCOMPARE(w->delka_cisla_sipky->position(), 1);
    QTest::mouseClick(w->delka_cisla_sipky->upButton(), Qt::LeftButton);
    QTest::mouseClick(w->delka_cisla_sipky->upButton(), Qt::LeftButton);
    QCOMPARE(w->delka_cisla->text(), QString("3"));
    w->delka_cisla->setText("9");
    // The arrows must take over a number written into the field; otherwise the next click would go
    // on from the old 3.
    QCOMPARE(w->delka_cisla_sipky->position(), 9);
    QTest::mouseClick(w->delka_cisla_sipky->upButton(), Qt::LeftButton);
    QCOMPARE(w->delka_cisla->text(), QString("9"));
    w->delka_cisla->setText("1");
    QTest::mouseClick(w->delka_cisla_sipky->downButton(), Qt::LeftButton);
    QCOMPARE(w->delka_cisla->text(), QString("1"));
}

// The digit fields filter their keys, and Tab and Shift+Tab must still get through. The steps try
// the order name, width, counter, download button in both directions; the arrows beside the width
// are not a stop.
void TestWindow::tabLeavesTheDigitFields()
{
    QApplication::setActiveWindow(w.get());
    // QApplication::focusWidget() gives a widget only while a window of the program is active, so
    // activation is awaited first.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    struct Step {
        QLineEdit* from;
        Qt::Key key;
        QWidget* to;
    };
    for (const Step& step : {Step{w->delka_cisla, Qt::Key_Tab, w->pocitat_obrazky_od},
                             Step{w->pocitat_obrazky_od, Qt::Key_Tab, w->stahnout_obrazky},
                             Step{w->pocitat_obrazky_od, Qt::Key_Backtab, w->delka_cisla},
                             Step{w->delka_cisla, Qt::Key_Backtab, w->nazev_souboru}}) {
        step.from->setFocus();
        const QString before = step.from->text();
        // A keyboard produces Backtab with Shift held down, so the modifier is sent along with it.
        QTest::keyClick(step.from, step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), step.to);
        QCOMPARE(step.from->text(), before);
    }
}

void TestWindow::addressesParseAsTheyAreEdited()
{
    QTest::keyClicks(w->adresa1, "http://x/a05.jpg");
    QCOMPARE(w->stav_stahovani().prvni_cislo, qint64(5));
    // The number and its count of digits are kept apart: 05 is the value 5 with width 2, so the
    // leading zero is not lost.
    QCOMPARE(w->stav_stahovani().delka_prvniho, 2);
    // Set in one step, so the text changes once and one box is expected. The number would fit into
    // a qint64 but is refused all the same, and the 5 read before stays in force.
    w->adresa1->setText("http://x/a99999999999.jpg");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString("Pixlovec"));
    QCOMPARE(boxes[0].text, QString("'99999999999' is not a valid integer value."));
    QCOMPARE(w->stav_stahovani().prvni_cislo, qint64(5));
    w->adresa2->setText("http://x/a120.jpg");
    QCOMPARE(w->stav_stahovani().posledni_cislo, qint64(120));
    QCOMPARE(w->stav_stahovani().delka_posledniho, 3);
}

void TestWindow::folderChooser()
{
    QString offered;
    // Still empty at the first click, which is how the chooser reports that the user cancelled.
    QString answer;
    desktop::setChooseFolderHook([&](const QString& start) {
        offered = start;
        return answer;
    });
    w->kam_ulozit->setText(dir->path());
    QTest::mouseClick(w->vybrat_misto_tlacitko, Qt::LeftButton);
    // The chooser opens at the folder now in the field, not at a fixed place.
    QCOMPARE(offered, dir->path());
    QCOMPARE(w->kam_ulozit->text(), dir->path());   // cancelled: unchanged
    answer = "/tmp/chosen";
    QTest::mouseClick(w->vybrat_misto_tlacitko, Qt::LeftButton);
    QCOMPARE(w->kam_ulozit->text(), QString("/tmp/chosen"));
}

void TestWindow::menuBoxes()
{
    w->Navod1->trigger();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString("Návod"));
    QCOMPARE(boxes[0].icon, BoxIcon::None);
    // The lines are parted by a lone carriage return and there is no line feed in the text, so
    // splitting at \r gives exactly the ten lines.
    const QStringList lines = boxes[0].text.split('\r');
    QCOMPARE(lines.size(), 10);
    QVERIFY(!boxes[0].text.contains('\n'));
    QCOMPARE(lines[0], QString("1) Zkopíruj si adresu obrázku do schránky."));
    // The leading spaces belong to the text: they set a continued line under the words of its
    // numbered step.
    QCOMPARE(lines[5], QString("     jestliže zadáš menší číslo (např. 3) než kolik je obrázků (např. 1000),"));
    QCOMPARE(lines[9], QString("     měli obrázky začít stahovat."));

    w->Oaplikaci1->trigger();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].caption, QString("O aplikaci"));
    QVERIFY(boxes[1].text.contains("Pixlovec"));
    // The version comes from the build's macro, so this check needs no change when the version
    // does.
    QVERIFY(boxes[1].text.contains(PIXLOVEC_VERSION));
    QVERIFY(boxes[1].text.contains("MIT"));
}

void TestWindow::realBoxKeepsTheInstructionsLines()
{
    // The one test of a real box: it is found while modal, read and closed.
    message_box::setHook(nullptr);
    QString caption;
    QString shown;
    // Starts as true, so the test also fails when no label with text is found.
    bool wraps = true;
    // The menu action does not return until the box is closed. The timer is therefore started
    // beforehand and fires inside the event loop of the box.
    QTimer::singleShot(50, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        caption = box->windowTitle();
        for (QLabel* l : box->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                shown = l->text();
                wraps = l->wordWrap();
            }
        }
        box->close();
    });
    w->Navod1->trigger();
    // Turns the recording of boxes on again after the hook was taken out above.
    catchBoxes();
    QCOMPARE(caption, QString("Návod"));
    // In the label the ten lines are parted by line feeds, although the message carries carriage
    // returns.
    QCOMPARE(shown.split('\n').size(), 10);
    QVERIFY(!wraps);
}

// trigger() returns only after the dialog has closed, so act is called from a timer that fires in
// the dialog's own event loop. An act that leaves the dialog open would keep the test waiting
// here.
void TestWindow::withSettingsDialog(const std::function<void(NastaveniDialog&)>& act)
{
    bool found = false;
    QTimer::singleShot(50, [&] {
        // A modal window of another kind is closed without calling act. That lets trigger()
        // return, and found then reports the failure.
        auto* d = qobject_cast<NastaveniDialog*>(QApplication::activeModalWidget());
        found = d != nullptr;
        if (d)
            act(*d);
        else if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    w->Nastaveni1->trigger();
    QVERIFY(found);
}

void TestWindow::settingsDialog()
{
    QMenu* program = w->findChild<QMenu*>("Program1");
    QStringList items;
    for (QAction* a : program->actions())
        items << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(items, (QStringList{"&Najít poslední obrázek", "S&táhnout nové obrázky", "&Zkontrolovat složku",
                                 "Náh&ledy série", "&Historie sérií…", "Na&stavení…", "-", "&Ukončit"}));

    // Settings saved by an earlier test would otherwise be read in place of the defaults.
    QFile::remove(settingsDir.filePath("Pixlovec/Pixlovec.conf"));

    // Opened with the defaults; every text whole; the custom text only with its choice.
    withSettingsDialog([&](NastaveniDialog& d) {
        // editor() looks a widget up by the setting it edits, given as a pointer to the member of
        // Nastaveni, so the test does not depend on the widgets' names. The type must be that of
        // the widget really used.
        auto* referer_text = d.editor<QLineEdit>(&Nastaveni::referer_text);
        auto* soucasne = d.editor<QSpinBox>(&Nastaveni::parallel);
        auto* opakovani = d.editor<QSpinBox>(&Nastaveni::retries);
        auto* mezera = d.editor<QSpinBox>(&Nastaveni::probe_gap);
        auto* referer = d.editor<QComboBox>(&Nastaveni::referer);
        auto* pri_chybe = d.editor<QComboBox>(&Nastaveni::on_error);
        auto* preskocit_existujici = d.editor<QCheckBox>(&Nastaveni::skip_existing);
        QCOMPARE(d.windowTitle(), QString("Nastavení"));
        QCOMPARE(d.parentWidget(), w.get());
        // nastaveni() puts the dialog's fields together into a Nastaveni, so a single comparison
        // covers every setting, including those with no check of their own here.
        QCOMPARE(d.nastaveni(), Nastaveni{});
        for (QWidget* part : d.findChildren<QWidget*>()) {
            // A widget narrower than its size hint would cut off its caption. Widgets on the tab
            // page not shown are passed over, as they are not visible.
            if (part->isVisible() && (qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part)
                                      || qobject_cast<QComboBox*>(part)))
                QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
        }
        QCOMPARE(d.ok->text(), QString("OK"));
        QCOMPARE(d.zrusit->text(), QString("Zrušit"));
        QCOMPARE(soucasne->maximum(), 8);
        QCOMPARE(opakovani->maximum(), 10);
        QCOMPARE(mezera->minimum(), 0);
        QCOMPARE(mezera->maximum(), 20);
        QVERIFY(!referer_text->isEnabled());
        // The third choice is the custom text. It alone enables the text field next to it, and
        // going back to the first choice disables it again.
        referer->setCurrentIndex(2);
        QCOMPARE(referer->currentText(), QString("vlastní text:"));
        QVERIFY(referer_text->isEnabled());
        referer_text->setText("http://galerie.cz/");
        soucasne->setValue(4);
        pri_chybe->setCurrentIndex(1);
        preskocit_existujici->setChecked(true);
        mezera->setValue(5);
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    // Starts from the defaults and changes only what was set in the dialog, so the comparison also
    // proves that saving altered nothing else.
    Nastaveni saved;
    saved.parallel = 4;
    saved.on_error = Nastaveni::PriChybe::Preskocit;
    saved.referer = Nastaveni::Referer::Vlastni;
    saved.referer_text = "http://galerie.cz/";
    saved.skip_existing = true;
    saved.probe_gap = 5;
    // Read through a new QSettings and not from the dialog, which shows that the values really
    // arrived in the store.
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")), saved);

    // Opened again it shows what was saved; Zrušit keeps it.
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* referer_text = d.editor<QLineEdit>(&Nastaveni::referer_text);
        auto* soucasne = d.editor<QSpinBox>(&Nastaveni::parallel);
        auto* referer = d.editor<QComboBox>(&Nastaveni::referer);
        QCOMPARE(d.nastaveni(), saved);
        // Changed and then cancelled: the 7 must not appear in the stored settings.
        soucasne->setValue(7);
        referer->setCurrentIndex(0);
        QVERIFY(!referer_text->isEnabled());
        QTest::mouseClick(d.zrusit, Qt::LeftButton);
    });
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")), saved);
    QVERIFY(boxes.isEmpty());
}

void TestWindow::damagedSettingsFileIsWrittenAnewWithoutAlarm()
{
    const QString file = settingsDir.filePath("Pixlovec/Pixlovec.conf");
    // The folder may not exist yet, as the file is written here directly and not through
    // QSettings.
    QDir().mkpath(settingsDir.filePath("Pixlovec"));
    QByteArray noise;
    // The noise is the same in every run: it starts 13, 252, 235. As 7919 is odd, each stretch of
    // 256 bytes holds every byte value once, and the 4096 bytes hold each value 16 times, zeros
    // and line ends included.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919 + 13) % 256);
    write_file(file, noise);
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* soucasne = d.editor<QSpinBox>(&Nastaveni::parallel);
        QCOMPARE(d.nastaveni(), Nastaveni{});   // nothing usable in it
        soucasne->setValue(3);
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    // Replacing an unreadable file is no failure for the user, so no box may come up, and the 3
    // must be readable afterwards.
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")).parallel, 3);

    // A file that truly cannot be written is still reported.
    QFile::setPermissions(file, QFile::ReadOwner);
    // The folder is closed as well: in a writable folder a new file could take the place of the
    // protected one, and saving would succeed.
    QFile::setPermissions(settingsDir.filePath("Pixlovec"), QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = QFileInfo(file).isWritable();   // root writes anyway
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* soucasne = d.editor<QSpinBox>(&Nastaveni::parallel);
        soucasne->setValue(5);
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    // The rights are given back before the checks. A failed check leaves the function at once, and
    // later tests would be left with a folder they cannot write to.
    QFile::setPermissions(settingsDir.filePath("Pixlovec"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!writable) {
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].text.startsWith("Nastavení nelze uložit do souboru"));
    }
    // The value 5 or 3 in this file must not reach the tests that follow.
    QFile::remove(file);
}

// The order matters: the English text is read first, because the translation is installed for the
// whole application and is not taken out here again.
void TestWindow::qtsOwnTextsAreCzech()
{
    // A text field's context menu, as Qt itself builds it.
    auto english = std::unique_ptr<QMenu>(w->adresa1->createStandardContextMenu());
    // The caption may hold an ampersand for the shortcut letter and the key combination after a
    // tab. Both are cut away, leaving the bare word.
    QCOMPARE(english->actions().first()->text().remove('&').section('\t', 0, 0), QString("Undo"));
    QVERIFY(install_qt_translations(*QCoreApplication::instance()));
    // A second menu is built because the first one got its texts when it was created. Each menu
    // belongs to the caller, hence the unique_ptr.
    auto czech = std::unique_ptr<QMenu>(w->adresa1->createStandardContextMenu());
    QCOMPARE(czech->actions().first()->text().remove('&').section('\t', 0, 0), QString("Zpět"));
}

void TestWindow::settingsServerPage()
{
    QFile::remove(settingsDir.filePath("Pixlovec/Pixlovec.conf"));
    // Records where the file chooser was asked to start; the hook always answers with the same
    // file.
    QString startedIn;
    desktop::setChooseFileHook([&](const QString& start) {
        startedIn = start;
        return QString("/home/já/cookies.txt");
    });
    // A recognisable value, so that the test can search the error messages for it.
    const QString secret = "tajne-123";

    withSettingsDialog([&](NastaveniDialog& d) {
        auto* soucasne = d.editor<QSpinBox>(&Nastaveni::parallel);
        auto* identifikace = d.editor<QComboBox>(&Nastaveni::user_agent);
        auto* soubor_cookies = d.editor<QLineEdit>(&Nastaveni::cookies_file);
        auto* dalsi_hlavicky = d.editor<QPlainTextEdit>(&Nastaveni::headers);
        auto* pauza_od = d.editor<QDoubleSpinBox>(&Nastaveni::pause_min);
        auto* pauza_do = d.editor<QDoubleSpinBox>(&Nastaveni::pause_max);
        auto* spojeni_na_server = d.editor<QSpinBox>(&Nastaveni::max_per_server);
        auto* omezit_rychlost = d.editor<QSpinBox>(&Nastaveni::max_speed);
        QCOMPARE(d.stranky->count(), 2);
        QCOMPARE(d.stranky->tabText(0), QString("Stahování"));
        QCOMPARE(d.stranky->tabText(1), QString("Server"));
        QCOMPARE(d.stranky->currentIndex(), 0);
        // The download page keeps its fields.
        QCOMPARE(soucasne->parentWidget(), d.stranky->widget(0));

        // The page must be the current one before widths are checked, since widgets on a hidden
        // page are not visible and would be skipped.
        d.stranky->setCurrentIndex(1);
        QWidget* page = d.stranky->widget(1);
        auto* form = qobject_cast<QFormLayout*>(page->layout());
        QVERIFY(form);
        QStringList labels;
        // Only the label column is read. A row whose label is missing or is no QLabel adds
        // nothing, and the list comparison below then fails.
        for (int row = 0; row < form->rowCount(); ++row)
            if (auto* l = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
                labels << l->text();
        QCOMPARE(labels, (QStringList{"Identifikace programu (User-Agent):", "Soubor cookies:", "Další hlavičky:",
                                      "Pauza mezi obrázky (s):", "Nejvýš spojení na server:",
                                      "Omezit rychlost na (KiB/s):"}));
        for (QWidget* part : page->findChildren<QWidget*>()) {
            if (part->isVisible() && (qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part)))
                QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
        }

        // The defaults; the agent editable, with two browsers' offered.
        QCOMPARE(d.nastaveni(), Nastaveni{});
        QVERIFY(identifikace->isEditable());
        QCOMPARE(identifikace->currentText(), QString("Pixlovec/" PIXLOVEC_VERSION));
        // The program's own identification is followed by two browsers, so 1 and 2 are the indexes
        // of the browsers.
        QCOMPARE(identifikace->count(), 3);
        QVERIFY(identifikace->itemText(1).contains("Firefox") && identifikace->itemText(1).contains("Linux"));
        QVERIFY(identifikace->itemText(2).contains("Chrome") && identifikace->itemText(2).contains("Windows"));
        QCOMPARE(d.vybrat_cookies->text(), QString("Vybrat…"));
        QCOMPARE(pauza_od->maximum(), 600.0);
        QCOMPARE(pauza_do->decimals(), 1);
        QCOMPARE(spojeni_na_server->maximum(), 8);
        // At its default the box shows words in place of a number, so the user need not know which
        // value means no limit.
        QCOMPARE(spojeni_na_server->text(), QString("bez omezení"));
        QCOMPARE(omezit_rychlost->text(), QString("bez omezení"));

        identifikace->setCurrentIndex(1);
        QTest::mouseClick(d.vybrat_cookies, Qt::LeftButton);
        QCOMPARE(soubor_cookies->text(), QString("/home/já/cookies.txt"));
        // The pause stays a range whichever end moves.
        pauza_do->setValue(2.5);
        // Raising the lower end to 4 lifts the upper from 2.5 to 4. Lowering the upper to 1.5 then
        // pulls the lower down to 1.5. The last change, to 3, lies above the lower end and moves
        // nothing, so 1.5 to 3 is saved.
        pauza_od->setValue(4);
        QCOMPARE(pauza_do->value(), 4.0);
        pauza_do->setValue(1.5);
        QCOMPARE(pauza_od->value(), 1.5);
        pauza_do->setValue(3);
        spojeni_na_server->setValue(2);
        omezit_rychlost->setValue(512);

        // A line no request could carry keeps the dialog open and names the line.
        d.stranky->setCurrentIndex(0);
        for (const QString& bad : QStringList{"X-A: 1\nBearer " + secret, "X-A: 1\n\nHost: galerie.cz"}) {
            boxes.clear();
            dalsi_hlavicky->setPlainText(bad);
            QTest::mouseClick(d.ok, Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].caption, QString("Chyba"));
            QVERIFY2(boxes[0].text.startsWith(bad.contains("Host") ? "Další hlavičky, řádek 3: "
                                                                    : "Další hlavičky, řádek 2: "),
                     qPrintable(boxes[0].text));
            // The message gives the number of the line and not its content, since a header may
            // carry a password or a token.
            QVERIFY(!boxes[0].text.contains(secret));
            QCOMPARE(d.stranky->currentIndex(), 1);   // shown where it is mended
        }
        // Emptied so that the check after the dialog shows that valid headers raise no box.
        boxes.clear();
        dalsi_hlavicky->setPlainText("X-Token: " + secret + "\nAuthorization: Bearer " + secret);
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(boxes.isEmpty());
    QCOMPARE(startedIn, QDir::homePath());   // no file chosen yet
    Nastaveni saved;
    saved.user_agent = "Mozilla/5.0 (X11; Linux x86_64; rv:146.0) Gecko/20100101 Firefox/146.0";
    saved.cookies_file = "/home/já/cookies.txt";
    saved.headers = "X-Token: " + secret + "\nAuthorization: Bearer " + secret;
    saved.pause_min = 1.5;
    saved.pause_max = 3;
    saved.max_per_server = 2;
    saved.max_speed = 512;
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")), saved);

    // Opened again it shows them; an agent typed by hand, or none, is kept.
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* identifikace = d.editor<QComboBox>(&Nastaveni::user_agent);
        QCOMPARE(d.nastaveni(), saved);
        // The chooser is opened a second time to see where it starts: with a file already chosen
        // it is that file's folder, /home/já, and no longer the home folder.
        QTest::mouseClick(d.vybrat_cookies, Qt::LeftButton);
        identifikace->setCurrentText("");
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    QCOMPARE(startedIn, QString("/home/já"));
    // An emptied identification is stored as empty and is not replaced by the default, so the two
    // remain different settings.
    saved.user_agent = "";
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")), saved);
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* identifikace = d.editor<QComboBox>(&Nastaveni::user_agent);
        QCOMPARE(identifikace->currentText(), QString());
        // Typed and then cancelled, so the stored identification must still be the empty one.
        identifikace->setCurrentText("Galerie/2");
        QTest::mouseClick(d.zrusit, Qt::LeftButton);
    });
    QCOMPARE(nacti_nastaveni(QSettings("Pixlovec", "Pixlovec")), saved);
}

void TestWindow::errorBoxAddsFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digit") << "JPEG error #53" << "JPEG error #53.";
    // A text that ends in a bracket is left as it is, and so is one that already has its full
    // stop; after a letter or a digit one is added.
    QTest::newRow("bracket") << "Unknown picture file extension (.gif)" << "Unknown picture file extension (.gif)";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("letter") << "Invalid filename" << "Invalid filename.";
}

void TestWindow::errorBoxAddsFullStop()
{
    QFETCH(QString, message);
    QTEST(message_box::withFullStop(message), "shown");
}

void TestWindow::previewLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");   // a prefix; empty for success
    QTest::addColumn<QSize>("size");

    const QByteArray jpeg = make_jpeg(QSize(320, 240));
    // Decoded at half scale: that still fills the 160x120 box.
    QTest::newRow("jpeg") << "a.jpg" << jpeg << "" << QSize(160, 120);
    QTest::newRow("jpeg upper-case, jpeg") << "a.JPEG" << jpeg << "" << QSize(160, 120);
    // Half of the bytes leaves a valid beginning, so the failure comes in the middle of decoding
    // and not on opening.
    QTest::newRow("truncated jpeg") << "t.jpg" << jpeg.left(jpeg.size() / 2) << "JPEG error #" << QSize();
    QTest::newRow("random bytes") << "r.jpg" << QByteArray("\x12\x34 not a picture at all") << "JPEG error #" << QSize();
    QTest::newRow("empty jpeg") << "e.jpg" << QByteArray() << "JPEG error #" << QSize();
    // The empty name tells previewLoad() to write no file and to ask for one that does not exist.
    QTest::newRow("missing file") << "" << QByteArray() << "Cannot open file \"" << QSize();
    // The extension alone decides here: the message names .tif and says nothing of the content.
    QTest::newRow("unknown extension") << "a.tif" << QByteArray("x") << "Unknown picture file extension (.tif)" << QSize();
    QTest::newRow("bmp") << "a.bmp" << make_picture("BMP", QSize(40, 30)) << "" << QSize(40, 30);
    QTest::newRow("png") << "a.png" << make_picture("PNG", QSize(50, 20)) << "" << QSize(50, 20);
    // Qt writes no GIF: a one-pixel one, byte by byte.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);
    // The length is passed with the bytes because they contain zeros, at the first of which a
    // plain C string would end.
    QTest::newRow("gif") << "a.gif" << gif << "" << QSize(1, 1);
    QTest::newRow("ico") << "a.ico" << make_picture("ICO", QSize(32, 32)) << "" << QSize(32, 32);
    QTest::newRow("damaged png") << "d.png" << QByteArray("\x89PNG garbage") << "Invalid picture file" << QSize();
}

// nahraj_nahled() returns nothing on success and the error text on failure. An 8x8 picture is
// loaded first, so that what remains in the preview after a failure can be told by its size.
void TestWindow::previewLoad()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QSize, size);

    // An earlier picture stays when a load fails (a damaged JPEG blanks it).
    write_file(dir->filePath("before.png"), make_picture("PNG", QSize(8, 8)));
    QVERIFY(!w->nahraj_nahled(dir->filePath("before.png")));

    const QString path = name.isEmpty() ? dir->filePath("missing.jpg") : dir->filePath(name);
    if (!name.isEmpty())
        write_file(path, bytes);
    const auto result = w->nahraj_nahled(path);
    if (error.isEmpty()) {
        QVERIFY2(!result, qPrintable(result.value_or("")));
        QCOMPARE(w->nahled->picture().size(), size);
    } else {
        QVERIFY(result);
        QVERIFY2(result->startsWith(error), qPrintable(*result));
        // Failed JPEG decoding leaves the preview empty. The other errors, a missing .jpg among
        // them, leave the 8x8 picture in place.
        if (error.startsWith("JPEG"))
            QVERIFY(!w->nahled->hasPicture());
        else
            QCOMPARE(w->nahled->picture().size(), QSize(8, 8));
    }
    // The system's own reason must follow the path, so that the user learns why the file could not
    // be opened.
    if (name.isEmpty())
        QVERIFY(result->contains("No such file or directory"));
}

// The picture is reduced while it is decoded, by the strongest step that still fills the preview:
// 3000x2000 at 1/8 gives 375x250. A 320x240 picture stops at 1/2, as 1/4 would give 80x60.
void TestWindow::largePhotoIsDecodedReduced()
{
    const QString path = dir->filePath("photo.jpg");
    write_file(path, make_jpeg(QSize(3000, 2000)));
    QVERIFY(!w->nahraj_nahled(path));
    // 1/8 of the width still covers the 160 px box; never decoded whole.
    QCOMPARE(w->nahled->picture().size(), QSize(375, 250));
    // Asked to cover the full 3000x2000, load_preview() has no room to reduce, so the size wanted
    // decides the scale and not the size of the file.
    const PreviewPicture exact = load_preview(path, QSize(3000, 2000));
    QCOMPARE(exact.image.size(), QSize(3000, 2000));
}

void TestWindow::czechNumbersWhateverTheLocale()
{
    // CTest runs this test with LC_ALL=C: the process's numbers are C's.
    QCOMPARE(QLocale::system().decimalPoint(), QString("."));
    // The window carries a Czech locale of its own and its fields inherit it, so the decimal comma
    // does not depend on how the process was started.
    QCOMPARE(w->locale().decimalPoint(), QString(","));
    QCOMPARE(w->kam_ulozit->locale().language(), QLocale::Czech);
    QStringList shown;
    // No pause can be negative, so -1 would show that the steps in the dialog never ran.
    double typed = -1;
    withSettingsDialog([&](NastaveniDialog& d) {
        auto* pauza_od = d.editor<QDoubleSpinBox>(&Nastaveni::pause_min);
        auto* pauza_do = d.editor<QDoubleSpinBox>(&Nastaveni::pause_max);
        pauza_do->setValue(0);   // the lower end follows
        // Both ends are read as text and not as numbers, since the comma is what is being tested.
        shown << pauza_od->text() << pauza_do->text();
        pauza_do->setValue(2.5);
        shown << pauza_do->text();
        // Typed the Czech way, read the same.
        pauza_od->selectAll();
        QTest::keyClicks(pauza_od, "1,5");
        // Has the typed text read into the value now, without waiting for the field to lose the
        // focus.
        pauza_od->interpretText();
        typed = pauza_od->value();
        // Leaves without saving, so these pauses do not stay in the settings.
        d.reject();
    });
    QCOMPARE(shown, (QStringList{"0,0", "0,0", "2,5"}));
    QCOMPARE(typed, 1.5);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
