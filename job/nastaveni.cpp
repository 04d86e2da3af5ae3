/*
 * Reads and writes the settings and the last inputs through QSettings. The settings follow
 * settings_table(): the type of each row's field picks the parser, and saving goes over the same
 * rows. Loading fills one struct in table order, so a row whose floor is another field must come
 * after that field's row.
 */
#include "job/nastaveni.h"

#include "job/settings_table.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

int cislo(const QSettings& s, const QString& klic, int vychozi, SettingRange rozsah)
{
    bool ok = false;
    const int v = s.value(klic).toString().trimmed().toInt(&ok);
    // A value out of range is not clamped: 9 in a range of 1 to 8 gives the default, not 8. A
    // missing key reads as empty text, fails to parse and ends the same way.
    return ok && v >= rozsah.min && v <= rozsah.max ? v : vychozi;
}

int volba(const QSettings& s, const QString& klic, int vychozi, std::span<const SettingChoice> nazvy)
{
    // The spelling must match exactly, case included. Its position in the list is the value handed
    // to the field's setter, so reordering the choices changes what a stored word means.
    const QString text = s.value(klic).toString();
    for (std::size_t i = 0; i < nazvy.size(); ++i) {
        if (text == QLatin1String(nazvy[i].spelling))
            return int(i);
    }
    return vychozi;
}

bool ano_ne(const QSettings& s, const QString& klic, bool vychozi)
{
    // QVariant's own conversion reads any text but "false" and "0" as true.
    const QString text = s.value(klic).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return vychozi;
}

// Seconds in tenths, as the dialog edits them.
double sekundy(const QSettings& s, const QString& klic, double vychozi, double od, double po)
{
    bool ok = false;
    const double v = s.value(klic).toString().trimmed().toDouble(&ok);
    // The range is checked first, then the value is rounded: 1.26 becomes 12.6, then 13, then 1.3.
    // Text that parses as not-a-number fails both comparisons and gives the default.
    return ok && v >= od && v <= po ? std::round(v * 10) / 10 : vychozi;
}

void read_setting(const QSettings& s, const SettingRow& row, Nastaveni& n)
{
    const QString klic = QLatin1String(row.key);
    const SettingValue& v = row.value;
    std::visit(Overloaded{
                   [&](int Nastaveni::* m) { n.*m = cislo(s, klic, n.*m, v.range); },
                   [&](bool Nastaveni::* m) { n.*m = ano_ne(s, klic, n.*m); },
                   [&](QString Nastaveni::* m) { n.*m = s.value(klic, n.*m).toString(); },
                   [&](const ChoiceField& f) { f.set(n, volba(s, klic, f.get(n), v.choices)); },
                   [&](double Nastaveni::* m) {
                       // A maximum below the minimum would make no range: it falls back to the minimum.
                       const double od = v.floor ? n.*v.floor : 0;
                       // With a floor of 5, a stored 3 gives 5, and so does a missing key: such a
                       // row never falls back to its own default. Without a floor the range starts
                       // at 0 and the default holds.
                       n.*m = sekundy(s, klic, v.floor ? od : n.*m, od, v.most);
                   },
               },
               v.field);
}

QVariant stored_value(const SettingRow& row, const Nastaveni& n)
{
    return std::visit(Overloaded{[&](const ChoiceField& f) {
                                     const auto nazvy = row.value.choices;
                                     const std::size_t i = std::size_t(f.get(n));
                                     // An index outside the list, a negative one included since
                                     // the cast makes it huge, is written as the first spelling,
                                     // so volba can read back what was stored. The list must not
                                     // be empty.
                                     return QVariant(QString::fromLatin1((i < nazvy.size() ? nazvy[i] : nazvy[0]).spelling));
                                 },
                                 [&](auto m) { return QVariant::fromValue(n.*m); }},
                      row.value.field);
}

} // namespace

QString referer_pro(const Nastaveni& n, const QString& url)
{
    switch (n.referer) {
    case Nastaveni::Referer::Slozka:
        // Keeps everything up to and including the last slash: a/b.jpg gives a/. With no slash
        // lastIndexOf returns -1, and the result is empty.
        return url.left(url.lastIndexOf(QLatin1Char('/')) + 1);
    case Nastaveni::Referer::Vlastni:
        return n.referer_text;
    case Nastaveni::Referer::Zadny:
        break;
    }
    return {};
}

Nastaveni nacti_nastaveni(const QSettings& s)
{
    // Each row starts from its default, which is also what it falls back to.
    Nastaveni n;
    for (const SettingRow& row : settings_table())
        read_setting(s, row, n);
    return n;
}

void uloz_nastaveni(QSettings& s, const Nastaveni& n)
{
    // Rows still at their default are written too, so a default changed later does not reach
    // settings already saved.
    for (const SettingRow& row : settings_table())
        s.setValue(QLatin1String(row.key), stored_value(row, n));
}

PosledniVstupy nacti_posledni_vstupy(const QSettings& s)
{
    PosledniVstupy v;
    v.kam_ulozit = s.value(QStringLiteral("last_folder")).toString();
    v.nazev_souboru = s.value(QStringLiteral("last_name")).toString();
    v.delka_cisla = cislo(s, QStringLiteral("last_width"), 1, {1, 9});
    const QString od = s.value(QStringLiteral("last_counter")).toString();
    // The range test admits only ASCII digits, while QChar::isDigit would also take those of other
    // scripts. The counter stays text, so 007 keeps its zeros; eleven digits are dropped whole,
    // not cut.
    const bool cislice = !od.isEmpty() && od.size() <= 10
        && std::all_of(od.begin(), od.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    v.pocitat_obrazky_od = cislice ? od : QString();
    return v;
}

void uloz_posledni_vstupy(QSettings& s, const PosledniVstupy& v)
{
    s.setValue(QStringLiteral("last_folder"), v.kam_ulozit);
    s.setValue(QStringLiteral("last_name"), v.nazev_souboru);
    s.setValue(QStringLiteral("last_width"), v.delka_cisla);
    s.setValue(QStringLiteral("last_counter"), v.pocitat_obrazky_od);
}
