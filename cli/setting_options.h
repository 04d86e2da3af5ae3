#pragma once
// The command line's options for settings, one for each row of the table of
// settings that names one: the value checked against the row's range or
// choices, with the same words as the other options.

#include "job/settings_table.h"

#include <QString>

#include <optional>

// Sets row `row` of `o` from the option's value; the error line to print, if any.
std::optional<QString> set_setting_option(SettingOverrides& o, std::size_t row, const QString& value);

// "pixlovec: --width čeká číslo od 1 do 9, ne „10“"
QString out_of_range(const QString& option, const QString& value, int from, int to);
