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
            textChoice = i;
        } else if (value == QLatin1String(choices[i].spelling)) {
            field.set(o.values, int(i));
            o.give(row);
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

} // namespace

QString out_of_range(const QString& option, const QString& value, int from, int to)
{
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
                const int n = value.toInt(&ok);
                if (!ok || n < v.range.min || n > v.range.max)
                    return out_of_range(option_name(r), value, v.range.min, v.range.max);
                o.values.*m = n;
                o.give(row);
                return std::nullopt;
            },
            [&](double Nastaveni::* m) -> std::optional<QString> {
                bool ok = false;
                const double s = value.toDouble(&ok);
                if (!ok || s < 0 || s > v.most)
                    return out_of_range(option_name(r), value, 0, int(v.most));
                o.values.*m = std::round(s * 10) / 10;
                o.give(row);
                return std::nullopt;
            },
            // A switch: it turns the setting on.
            [&](bool Nastaveni::* m) -> std::optional<QString> {
                o.values.*m = true;
                o.give(row);
                return std::nullopt;
            },
            [&](QString Nastaveni::* m) -> std::optional<QString> {
                o.values.*m = value;
                o.give(row);
                return std::nullopt;
            },
            [&](const ChoiceField& f) { return set_choice(o, row, f, value); },
        },
        v.field);
}
