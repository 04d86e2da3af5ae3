/*
 * Carries out the per-setting operations (default, copy, lookup, overlay) by visiting the member
 * pointer in each row of the settings table. Since construction, copying and overriding all go
 * through the rows, a member without a row would get no default here and would not be carried over
 * by an override.
 */
#include "job/settings_table.h"

#include <QtGlobal>

Nastaveni::Nastaveni()
{
    for (const SettingRow& row : settings_table())
        reset_setting(row, *this);
}

const void* setting_address(const SettingRow& row, const Nastaveni& n)
{
    return std::visit(Overloaded{[&](const ChoiceField& f) { return f.address(n); },
                                 [&](auto member) -> const void* { return &(n.*member); }},
                      row.value.field);
}

std::size_t setting_index(const Nastaveni& n, const void* member)
{
    const auto rows = settings_table();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (setting_address(rows[i], n) == member)
            return i;
    qFatal("A member of Nastaveni has no row in the table of settings.");
}

void reset_setting(const SettingRow& row, Nastaveni& n)
{
    const SettingDefault& d = row.value.fallback;
    std::visit(Overloaded{[&](const ChoiceField& f) { f.set(n, std::get<int>(d)); },
                          [&](QString Nastaveni::* m) { n.*m = QString::fromUtf8(std::get<const char*>(d)); },
                          [&](auto m) { n.*m = std::get<std::remove_reference_t<decltype(n.*m)>>(d); }},
               row.value.field);
}

void copy_setting(const SettingRow& row, const Nastaveni& from, Nastaveni& to)
{
    std::visit(Overloaded{[&](const ChoiceField& f) { f.set(to, f.get(from)); }, [&](auto m) { to.*m = from.*m; }},
               row.value.field);
}

Nastaveni SettingOverrides::over(Nastaveni n) const
{
    const auto rows = settings_table();
    // The row's index is also its bit in `given`, so both must come from the same table order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (has(i))
            copy_setting(rows[i], values, n);
    return n;
}
