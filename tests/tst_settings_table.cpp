// The table of settings, walked row by row: the settings file, the dialog and
// the command line each keep every row's default and range, and no other.

#include "app/nastaveni_dialog.h"
#include "cli/options.h"
#include "job/settings_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Turns each entry of settings_table() into test data and sends it through saving and loading, the
// dialog and, where it has an option, the command line, comparing whole Nastaveni values so that a
// change to a neighbouring setting shows too. Test data carry a row's index or a ready Nastaveni,
// which is why the type is declared to Qt's metatype system. The helpers build values away from
// the defaults, and std::visit on the row's field picks the case for its type. The tab order is
// checked against a list written out by hand, so a new field has to be added there as well.
Q_DECLARE_METATYPE(Nastaveni)

namespace {

const SettingRow& row_at(int i)
{
    return settings_table()[std::size_t(i)];
}

// A value of the row other than its default, inside its range and above its
// floor: the largest number (the smallest where that is the default), the
// other yes or no, another choice, a text of its own.
void set_other(const SettingRow& row, Nastaveni& n)
{
    const SettingValue& v = row.value;
    // With a range of 1 to 8, a default of 4 gives 8 and a default of 8 gives 1. A lower end gets
    // half its most and an upper end its full most, so with 10 in both the pair is 5 and 10.
    // Choices wrap round: with three of them, default 2 gives 0. This needs at least two values in
    // a range and two choices. The comma in the text matters to INI files, where an unquoted one
    // separates list items.
    std::visit(Overloaded{
                   [&](int Nastaveni::* m) { n.*m = std::get<int>(v.fallback) == v.range.max ? v.range.min : v.range.max; },
                   [&](bool Nastaveni::* m) { n.*m = !std::get<bool>(v.fallback); },
                   [&](double Nastaveni::* m) { n.*m = v.floor ? v.most : v.most / 2; },
                   [&](QString Nastaveni::* m) { n.*m = QStringLiteral("jiný text, ž"); },
                   [&](const ChoiceField& f) { f.set(n, (std::get<int>(v.fallback) + 1) % int(v.choices.size())); },
               },
               v.field);
}

// An upper end below its lower end is lifted to it, as the dialog does.
void keep_ranges(Nastaveni& n)
{
    for (const SettingRow& row : settings_table())
        if (row.value.floor) {
            // A reference into n, so the next line changes the setting itself. If only the lower
            // end was moved, to 5, and the upper one still has a default of 2, the upper becomes
            // 5. A row with a floor must have a double field, or std::get throws.
            double& top = n.*std::get<double Nastaveni::*>(row.value.field);
            top = std::max(top, n.*row.value.floor);
        }
}

// `row` at another value than its default, the others at theirs.
Nastaveni one_other(const SettingRow& row)
{
    // A default-constructed Nastaveni stands for the table's defaults here, so the two have to
    // agree.
    Nastaveni n;
    set_other(row, n);
    keep_ranges(n);
    return n;
}

// Every row at another value than its default.
Nastaveni all_other()
{
    Nastaveni n;
    for (const SettingRow& row : settings_table())
        set_other(row, n);
    // Done after the loop, when both ends of a range have their new values, so the order of the
    // rows does not matter.
    keep_ranges(n);
    return n;
}

// What a settings file may hold that the row cannot take: just outside its
// range, not a number, not one of its spellings. A text takes any.
QStringList unusable(const SettingRow& row)
{
    const SettingValue& v = row.value;
    // For a range of 1 to 8 the numbers are 0 and 9. QVariant's own conversion would read
    // "perhaps" and "1" as true, so loading has to compare spellings itself. An empty list gives a
    // text row no test data.
    return std::visit(
        Overloaded{
            [&](int Nastaveni::*) {
                return QStringList{QString::number(v.range.min - 1), QString::number(v.range.max + 1), "abc", "",
                                   "2.5"};
            },
            [&](bool Nastaveni::*) { return QStringList{"perhaps", "1", "0", ""}; },
            [&](double Nastaveni::*) { return QStringList{"-0.5", QString::number(v.most + 0.1), "abc", ""}; },
            [&](QString Nastaveni::*) { return QStringList{}; },
            [&](const ChoiceField&) {
                // The first spelling in capitals must be refused, so case counts. This needs a
                // spelling with at least one small letter, or the value would be a usable one.
                return QStringList{"maybe", QString::fromLatin1(v.choices[0].spelling).toUpper(), ""};
            },
        },
        v.field);
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which fill the data for
// the test of the same name. rows_data has no test of its own; two others share it.
class TestSettingsTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void saveAndLoad_data() { rows_data(); }
    void saveAndLoad();
    void unusableValueFallsBackAlone_data();
    void unusableValueFallsBackAlone();
    void dialogTakesTheRow_data() { rows_data(); }
    void dialogTakesTheRow();
    void commandLineTakesTheRow_data();
    void commandLineTakesTheRow();
    void dialogTabOrder();

private:
    // The folder is deleted with the test object, so the files written by all the tests last until
    // the end of the run.
    QTemporaryDir dir;
    QString fresh_file();
};

void TestSettingsTable::initTestCase()
{
    QVERIFY(dir.isValid());
    // Affects QSettings objects created after this call that use the INI format in the user's
    // scope without naming a file, and keeps them out of the user's real settings. The tests below
    // that open a file by its path do not depend on it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

QString TestSettingsTable::fresh_file()
{
    // The count goes on across tests and data rows, so a file never starts with keys left by an
    // earlier save.
    static int n = 0;
    return dir.filePath(QStringLiteral("settings%1.conf").arg(++n));
}

void TestSettingsTable::rows_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < settings_table().size(); ++i)
        QTest::newRow(settings_table()[i].key) << int(i);
}

void TestSettingsTable::saveAndLoad()
{
    QFETCH(int, row);
    const SettingRow& r = row_at(row);
    // The default written, not merely missing, reads back as the default; so
    // does another value among defaults, and the default among other values.
    Nastaveni defaultAmongOthers = all_other();
    // Suppose the others are at 5 and 10 and an upper end goes back to its default of 2. With the
    // lower end still at 5 this would be no range, and loading could not give back what was saved;
    // hence the second reset below.
    reset_setting(r, defaultAmongOthers);
    // A range's upper end at its default takes its lower end there too.
    if (r.value.floor)
        reset_setting(settings_table()[setting_index(r.value.floor)], defaultAmongOthers);
    for (const Nastaveni& n : {Nastaveni{}, one_other(r), defaultAmongOthers}) {
        const QString file = fresh_file();
        {
            // The inner block ends the writer's life before the reader opens the file, since the
            // QSettings destructor writes out what is pending.
            QSettings s(file, QSettings::IniFormat);
            uloz_nastaveni(s, n);
        }
        const QSettings again(file, QSettings::IniFormat);
        // A missing key would also load as the default, so the comparison alone could not tell
        // that the default was written.
        QVERIFY(again.contains(QString::fromLatin1(r.key)));
        QCOMPARE(nacti_nastaveni(again), n);
    }
}

void TestSettingsTable::unusableValueFallsBackAlone_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    for (std::size_t i = 0; i < settings_table().size(); ++i)
        for (const QString& value : unusable(settings_table()[i]))
            QTest::addRow("%s=%s", settings_table()[i].key, qPrintable(value)) << int(i) << value;
}

void TestSettingsTable::unusableValueFallsBackAlone()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    const SettingRow& r = row_at(row);
    const Nastaveni others = all_other();
    const QString file = fresh_file();
    {
        QSettings s(file, QSettings::IniFormat);
        uloz_nastaveni(s, others);
        // Has to come after the full save, which would otherwise overwrite the bad value.
        s.setValue(QString::fromLatin1(r.key), value);
    }
    // The other rows stand away from their defaults, so a load that gave up and reset everything
    // would fail the comparison. An unusable lower end goes to its default while the upper one
    // stays at its most.
    Nastaveni expected = others;
    if (r.value.floor)   // a pause's upper end falls back to its lower end, which makes it a range again
        expected.*std::get<double Nastaveni::*>(r.value.field) = others.*r.value.floor;
    else
        reset_setting(r, expected);
    QCOMPARE(nacti_nastaveni(QSettings(file, QSettings::IniFormat)), expected);
}

void TestSettingsTable::dialogTakesTheRow()
{
    QFETCH(int, row);
    const SettingRow& r = row_at(row);
    const Nastaveni n = one_other(r);
    NastaveniDialog d(n);
    QWidget* w = d.editor(std::size_t(row));
    QCOMPARE(w->parentWidget(), d.stranky->widget(int(r.look.page)));
    QCOMPARE(d.nastaveni(), n);
    const SettingValue& v = r.value;
    // A failed QVERIFY or QCOMPARE in these visitors returns from the lambda only. That is enough
    // to keep a null spin or combo from being used on the lines after it.
    std::visit(Overloaded{
                   [&](int Nastaveni::*) {
                       auto* spin = qobject_cast<QSpinBox*>(w);
                       QVERIFY(spin);
                       QCOMPARE(spin->minimum(), v.range.min);
                       QCOMPARE(spin->maximum(), v.range.max);
                   },
                   [&](bool Nastaveni::*) {
                       QVERIFY(qobject_cast<QCheckBox*>(w));
                       QCOMPARE(qobject_cast<QCheckBox*>(w)->text(), QString::fromUtf8(r.look.label));
                   },
                   [&](double Nastaveni::*) {
                       auto* spin = qobject_cast<QDoubleSpinBox*>(w);
                       QVERIFY(spin);
                       QCOMPARE(spin->minimum(), 0.0);
                       QCOMPARE(spin->maximum(), v.most);
                       QCOMPARE(spin->decimals(), 1);
                   },
                   [&](QString Nastaveni::*) {
                       QVERIFY(w->inherits("QLineEdit") || w->inherits("QComboBox") || w->inherits("QPlainTextEdit"));
                   },
                   [&](const ChoiceField&) {
                       auto* combo = qobject_cast<QComboBox*>(w);
                       QVERIFY(combo);
                       // Count and order must both match the table, because a choice is known by
                       // its position in v.choices.
                       QCOMPARE(combo->count(), int(v.choices.size()));
                       for (int c = 0; c < combo->count(); ++c)
                           QCOMPARE(combo->itemText(c), QString::fromUtf8(v.choices[std::size_t(c)].label));
                   },
               },
               v.field);
}

void TestSettingsTable::commandLineTakesTheRow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Nastaveni>("expected");
    QTest::addColumn<QString>("error");   // the whole line; empty when the option is taken

    for (const SettingRow& r : settings_table()) {
        const QString name = QStringLiteral("--") + QLatin1String(r.option.name);
        // An empty name marks a row without an option. The name is dereferenced, so it must not be
        // a null pointer.
        if (!*r.option.name)
            continue;
        const SettingValue& v = r.value;
        // The expected value is the defaults plus whatever set changes. It runs before taken
        // returns, so callers can capture their loop variables by reference.
        auto taken = [&](const QStringList& args, const std::function<void(Nastaveni&)>& set) {
            Nastaveni n;
            set(n);
            QTest::addRow("%s", qPrintable(args.join(' '))) << args << n << QString();
        };
        // The Nastaveni column is only a filler here: the test returns after comparing the error.
        auto refused = [&](const QStringList& args, const QString& error) {
            QTest::addRow("%s", qPrintable(args.join(' '))) << args << Nastaveni{} << error;
        };
        std::visit(
            Overloaded{
                [&](int Nastaveni::* m) {
                    if (r.option.read) {
                        // A rate as curl writes it: bytes, or KiB and MiB with k and M; whole KiB/s.
                        const std::pair<const char*, int> rates[] = {{"0", 0}, {"1", 1}, {"2048", 2}, {"500k", 500},
                                                                     {"2M", 2048}};
                        // Bytes are rounded up to whole KiB: 1 byte gives 1, 2048 bytes give 2,
                        // and 2M gives 2 × 1024 = 2048. Zero stays 0.
                        for (const auto& [text, kib] : rates)
                            taken({name, text}, [&](Nastaveni& n) { n.*m = kib; });
                        for (const QString& bad : {QStringLiteral("fast"), QStringLiteral("-1"), QStringLiteral("9G")})
                            refused({name, bad}, QStringLiteral("pixlovec: %1 čeká %2, ne „%3“")
                                                     .arg(name, QString::fromUtf8(r.option.readHint), bad));
                        // Leaves this visitor only; the loop goes on with the next row.
                        return;
                    }
                    for (int end : {v.range.min, v.range.max})
                        taken({name, QString::number(end)}, [&](Nastaveni& n) { n.*m = end; });
                    if (r.option.shortName)
                        taken({QStringLiteral("-%1%2").arg(QLatin1Char(r.option.shortName)).arg(v.range.max)},
                              [&](Nastaveni& n) { n.*m = v.range.max; });
                    // For a range of 1 to 8 these are 0 and 9. Where the minimum is 0 the first is
                    // "-1", which must still be read as the option's value despite its dash.
                    for (const QString& bad : {QString::number(v.range.min - 1), QString::number(v.range.max + 1),
                                               QStringLiteral("dvě")})
                        refused({name, bad}, QStringLiteral("pixlovec: %1 čeká číslo od %2 do %3, ne „%4“")
                                                 .arg(name)
                                                 .arg(v.range.min)
                                                 .arg(v.range.max)
                                                 .arg(bad));
                },
                [&](bool Nastaveni::* m) {
                    taken({name}, [&](Nastaveni& n) { n.*m = !r.option.turnsOff; });
                    refused({name + "=ano"}, QStringLiteral("pixlovec: přepínač %1 nemá hodnotu").arg(name));
                },
                [&](const ChoiceField& f) {
                    QStringList spellings;
                    for (std::size_t c = 0; c < v.choices.size(); ++c) {
                        if (v.choices[c].takesText) {
                            // Such a choice has no spelling to type: the text itself selects it
                            // and is kept in the choiceText member.
                            taken({name, "http://galerie.cz/"}, [&](Nastaveni& n) {
                                f.set(n, int(c));
                                n.*v.choiceText = "http://galerie.cz/";
                            });
                            continue;
                        }
                        spellings << QLatin1String(v.choices[c].spelling);
                        taken({name, spellings.last()}, [&](Nastaveni& n) { f.set(n, int(c)); });
                    }
                    // Where a choice takes text, "maybe" would be accepted as that text, so there
                    // is nothing to refuse. The message lists the spellings in table order, so it
                    // is built after the loop.
                    if (!v.choiceText)
                        refused({name, "maybe"}, QStringLiteral("pixlovec: %1 čeká %2, ne „maybe“")
                                                     .arg(name, spellings.join(QStringLiteral(" nebo "))));
                },
                [&](double Nastaveni::* m) {
                    // MIN, or MIN-MAX into the row whose floor this one is.
                    double Nastaveni::* upper = nullptr;
                    for (const SettingRow& other : settings_table())
                        if (other.value.floor == m)
                            upper = std::get<double Nastaveni::*>(other.value.field);
                    // A double row with an option of its own must be the lower end of some range;
                    // an upper end is set through that option.
                    QVERIFY(upper);
                    taken({name, "2"}, [&](Nastaveni& n) { n.*m = n.*upper = 2; });
                    taken({name, "0,5-3"}, [&](Nastaveni& n) {
                        n.*m = 0.5;
                        n.*upper = 3;
                    });
                    // The value is joined with "=", and 1.25 is kept to one decimal as 1.3, the
                    // same precision as the dialog's spin boxes. The case before it uses a decimal
                    // comma.
                    taken({name + "=1.25-" + QString::number(v.most)}, [&](Nastaveni& n) {
                        n.*m = 1.3;
                        n.*upper = v.most;
                    });
                    // Unlike in the dialog, reversed ends are not lifted into a range here: "3-1"
                    // is an error.
                    for (const QString& bad : {QStringLiteral("3-1"), QStringLiteral("chvíli"),
                                               QString::number(v.most + 1)})
                        refused({name, bad}, QStringLiteral("pixlovec: %1 čeká sekundy od 0 do %2, MIN nebo "
                                                            "MIN-MAX, ne „%3“")
                                                 .arg(name)
                                                 .arg(v.most)
                                                 .arg(bad));
                },
                [&](QString Nastaveni::* m) {
                    const QString one = v.check ? QStringLiteral("X-A: 1") : QStringLiteral("Galerie/1.0 (x)");
                    taken({name, one}, [&](Nastaveni& n) { n.*m = one; });
                    // Repeating the option adds a line instead of replacing the earlier text.
                    if (v.shape == TextShape::Lines)
                        taken({name, "X-A: 1", name, "X-B: 2"}, [&](Nastaveni& n) { n.*m = "X-A: 1\nX-B: 2"; });
                    if (v.check) {
                        // Makes sure there is a message before the next line dereferences the
                        // result.
                        QVERIFY(v.check("bez dvojtečky"));
                        refused({name, "bez dvojtečky"},
                                QStringLiteral("pixlovec: %1 „bez dvojtečky“: %2").arg(name, *v.check("bez dvojtečky")));
                    }
                },
            },
            v.field);
    }
}

void TestSettingsTable::commandLineTakesTheRow()
{
    QFETCH(QStringList, args);
    QFETCH(Nastaveni, expected);
    QFETCH(QString, error);
    const auto parsed = parse_options(QStringList{"http://x/a1.jpg", "http://x/a9.jpg"} + args);
    if (!error.isEmpty()) {
        // The parser returns either an error text or the options, so a bad value must leave no
        // options behind.
        QVERIFY(std::holds_alternative<QString>(parsed));
        QCOMPARE(std::get<QString>(parsed), error);
        return;
    }
    if (const auto* e = std::get_if<QString>(&parsed))
        QFAIL(qPrintable(*e));
    // The options are laid over plain defaults, so an option that touched a second setting would
    // fail here.
    QCOMPARE(with_overrides(Nastaveni{}, std::get<CliOptions>(parsed)), expected);
}

void TestSettingsTable::dialogTabOrder()
{
    Nastaveni n;
    NastaveniDialog d(n);
    d.show();
    // Keyboard focus needs an active window; without the wait focusWidget() could still be null
    // when the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(QApplication::focusWidget(), d.editor<QWidget>(&Nastaveni::parallel));
    auto field = [&](auto member) { return d.editor<QWidget>(member); };
    QWidget* tabs = d.stranky->tabBar();
    // Each page's fields in the table's order, the custom Referer text only
    // when it is chosen; then OK, Zrušit and the tabs.
    const QList<QList<QWidget*>> pages{
        QList<QWidget*>{field(&Nastaveni::parallel), field(&Nastaveni::on_error), field(&Nastaveni::retries),
         field(&Nastaveni::referer), field(&Nastaveni::probe_gap), field(&Nastaveni::skip_existing),
         field(&Nastaveni::prefetch), field(&Nastaveni::history), field(&Nastaveni::refetch_deleted),
         d.smazat_historii, field(&Nastaveni::placeholders), field(&Nastaveni::server_time), d.ok, d.zrusit, tabs},
        QList<QWidget*>{field(&Nastaveni::user_agent), field(&Nastaveni::cookies_file), d.vybrat_cookies, field(&Nastaveni::headers),
         field(&Nastaveni::pause_min), field(&Nastaveni::pause_max), field(&Nastaveni::max_per_server),
         field(&Nastaveni::max_speed), d.ok, d.zrusit, tabs},
    };
    // Each round starts on the tab bar and presses Tab once per listed widget, 15 times on the
    // first page and 11 on the second. The last entry is the tab bar again, so the circle must
    // close. A field that kept Tab for itself would appear twice in a row.
    for (int page = 0; page < pages.size(); ++page) {
        d.stranky->setCurrentIndex(page);
        tabs->setFocus();
        QList<QWidget*> order;
        for (int i = 0; i < pages[page].size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, pages[page]);
    }
    // The loop ended on the second page, and a widget on a hidden page cannot take the focus.
    d.stranky->setCurrentIndex(0);
    // Uses the enum value as the position in the combo box, so the two orders must stay the same.
    d.editor<QComboBox>(&Nastaveni::referer)->setCurrentIndex(int(Nastaveni::Referer::Vlastni));
    d.editor<QWidget>(&Nastaveni::referer)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field(&Nastaveni::referer_text));
}

// Creates the QApplication that the dialog's widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsTable)
#include "tst_settings_table.moc"
