/*
 * Turns an option's text into a value of SettingOverrides, led by the option's row in
 * settings_table(). set_setting_option() branches on the type of the row's field, with choices
 * going on to set_choice() and seconds to set_seconds(). A branch that can refuse its text does so
 * before it writes anything, so an error line means the overrides are as they were. On success the
 * value goes to o.values, the row is marked with o.give(), and nullopt comes back.
 */
#include "cli/setting_options.h"

#include <QStringList>

#include <cmath>

namespace {

QString option_name(const SettingRow& row)
{
    return QStringLiteral("--") + QLatin1String(row.option.name);
}

// "stop nebo skip", "a, b nebo c"
QString alternatives(std::span<const SettingChoice> choices)
{
    QStringList names;
    for (const SettingChoice& c : choices)
        if (!c.takesText)
            names << QLatin1String(c.spelling);
    // takeLast() needs a non-empty list, so a row of choices must have at least one that is not
    // takesText.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" nebo ") + last;
}

// A spelling of a choice, or else the text of the choice that takes one.
std::optional<QString> set_choice(SettingOverrides& o, std::size_t row, const ChoiceField& field,
                                  const QString& value)
{
    const SettingRow& r = settings_table()[row];
    const auto choices = r.value.choices;
    std::optional<std::size_t> textChoice;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].takesText) {
            // Only remembered here, because a spelling further on in the row still wins over free
            // text.
            textChoice = i;
        } else if (value == QLatin1String(choices[i].spelling)) {
            field.set(o.values, int(i));
            o.give(row);
            // A named choice replaces free text given earlier, so the text's own row is forgotten
            // with it.
            if (r.value.choiceText)
                o.forget(setting_index(r.value.choiceText));
            return std::nullopt;
        }
    }
    if (!textChoice || !r.value.choiceText)
        return QStringLiteral("pixlovec: %1 čeká %2, ne „%3“").arg(option_name(r), alternatives(choices), value);
    field.set(o.values, int(*textChoice));
    o.give(row);
    o.set(r.value.choiceText, value);
    return std::nullopt;
}

// Seconds with a tenth at most, "0.5" or "0,5".
std::optional<double> seconds_in(QString text, double most)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double s = text.toDouble(&ok);
    if (!ok || s < 0 || s > most)
        return std::nullopt;
    // Rounded after the range check: "0,25" is read as 0.25 and becomes 0.3.
    return std::round(s * 10) / 10;
}

// MIN, or MIN-MAX: the row whose floor is this one takes MAX (MIN when none
// is given, so that the pause is that long each time).
std::optional<QString> set_seconds(SettingOverrides& o, std::size_t row, double Nastaveni::* m, const QString& value)
{
    const SettingRow& r = settings_table()[row];
    // The search starts at 1 so that a leading minus is not taken for the separator: "-1" is read
    // whole and refused as negative, while "0.5-2" gives 0.5 and 2.
    const qsizetype dash = value.indexOf(QLatin1Char('-'), 1);
    const auto low = seconds_in(dash < 0 ? value : value.left(dash), r.value.most);
    const auto high = dash < 0 ? low : seconds_in(value.mid(dash + 1), r.value.most);
    // The ends are compared after rounding, so "1.04-1.01" passes as 1 to 1.
    if (!low || !high || *high < *low)
        return QStringLiteral("pixlovec: %1 čeká sekundy od 0 do %2, MIN nebo MIN-MAX, ne „%3“")
            .arg(option_name(r))
            .arg(r.value.most)
            .arg(value);
    o.values.*m = *low;
    o.give(row);
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].value.floor == m)
            if (const auto* upper = std::get_if<double Nastaveni::*>(&rows[i].value.field)) {
                o.values.**upper = *high;
                o.give(i);
            }
    return std::nullopt;
}

} // namespace

QString out_of_range(const QString& option, const QString& value, int from, int to)
{
    // The value is filled in last, so a "%2" typed by the user is not taken for a placeholder.
    return QStringLiteral("pixlovec: %1 čeká číslo od %2 do %3, ne „%4“").arg(option).arg(from).arg(to).arg(value);
}

std::optional<QString> set_setting_option(SettingOverrides& o, std::size_t row, const QString& value)
{
    const SettingRow& r = settings_table()[row];
    const SettingValue& v = r.value;
    return std::visit(
        Overloaded{
            [&](int Nastaveni::* m) -> std::optional<QString> {
                bool ok = false;
                int n = value.toInt(&ok);
                // A row with its own reader ignores what toInt() made of the text, but the
                // reader's result has to lie in the same inclusive range.
                if (r.option.read) {
                    const auto read = r.option.read(value);
                    if (!read || *read < v.range.min || *read > v.range.max)
                        return QStringLiteral("pixlovec: %1 čeká %2, ne „%3“")
                            .arg(option_name(r), QString::fromUtf8(r.option.readHint), value);
                    n = *read;
                } else if (!ok || n < v.range.min || n > v.range.max) {
                    return out_of_range(option_name(r), value, v.range.min, v.range.max);
                }
                o.values.*m = n;
                o.give(row);
                return std::nullopt;
            },
            [&](double Nastaveni::* m) { return set_seconds(o, row, m, value); },
            // A switch: it turns the setting on, or off (--no-…).
            [&](bool Nastaveni::* m) -> std::optional<QString> {
                // The value's text is not looked at: the option being there is enough, and
                // turnsOff makes it store false.
                o.values.*m = !r.option.turnsOff;
                o.give(row);
                return std::nullopt;
            },
            [&](QString Nastaveni::* m) -> std::optional<QString> {
                QString text = value;
                // Given again, a list takes one more line.
                if (v.shape == TextShape::Lines && o.has(row) && !(o.values.*m).isEmpty())
                    text = o.values.*m + QLatin1Char('\n') + value;
                // Only the new line is checked, not the joined list: after "a", a second "b" has
                // "b" checked and both stored with a newline between.
                if (v.check)
                    if (const auto error = v.check(value))
                        return QStringLiteral("pixlovec: %1 „%2“: %3").arg(option_name(r), value, *error);
                o.values.*m = text;
                o.give(row);
                return std::nullopt;
            },
            [&](const ChoiceField& f) { return set_choice(o, row, f, value); },
        },
        v.field);
}
