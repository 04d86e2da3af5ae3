#pragma once
// Every setting of Nastaveni as one row: its key in the settings file, its
// value's kind, default and range, where the "Nastavení" dialog shows it, and
// its command-line option. The file's load and save, the dialog's fields and
// the command line's options are all made from the rows, so that a new
// setting is one row and its member.

#include "job/nastaveni.h"

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

// For std::visit over a row's field: one lambda a kind.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// An enumeration's member, edited as the index of its value: the choices are
// listed in the order of the enumeration's values.
struct ChoiceField {
    int (*get)(const Nastaveni&);
    void (*set)(Nastaveni&, int);
    const void* (*address)(const Nastaveni&);   // which member it is
    bool operator==(const ChoiceField&) const = default;
};

template <auto Member>
constexpr ChoiceField choice_field()
{
    using Enum = std::remove_cvref_t<decltype(std::declval<Nastaveni&>().*Member)>;
    return {[](const Nastaveni& n) { return int(n.*Member); }, [](Nastaveni& n, int v) { n.*Member = Enum(v); },
            [](const Nastaveni& n) -> const void* { return &(n.*Member); }};
}

// A whole number, a yes or no, seconds in tenths, a text, or one of a list.
using SettingField =
    std::variant<int Nastaveni::*, bool Nastaveni::*, double Nastaveni::*, QString Nastaveni::*, ChoiceField>;
// Of the field's own kind; a choice's default is its index.
using SettingDefault = std::variant<int, bool, double, const char*>;

struct SettingChoice {
    const char* spelling;    // in the settings file and on the command line
    const char* label;       // in the dialog
    bool takesText = false;  // the row's text field goes with it
};

// How a text is edited.
enum class TextShape {
    Line,
    Lines,      // one item a line; each job reads them all
    FileName,   // the dialog keeps no spaces around it
    Offered,    // typed, or one of the offers
};

// Why a text no job could use is refused: the message, naming the line.
using TextCheck = std::optional<QString> (*)(const QString&);

struct SettingValue {
    SettingField field;
    SettingDefault fallback;
    SettingRange range{0, 0};                      // a whole number's
    double most = 0;                               // seconds: from 0 to this
    double Nastaveni::* floor = nullptr;           // seconds: never below this setting, and back to it
    std::span<const SettingChoice> choices{};
    QString Nastaveni::* choiceText = nullptr;     // where the text of a choice that takes one goes
    TextShape shape = TextShape::Line;
    std::span<const char* const> offers{};         // offered besides the default
    TextCheck check = nullptr;
};

constexpr SettingValue number(int Nastaveni::* field, int fallback, SettingRange range)
{
    return {.field = field, .fallback = fallback, .range = range};
}

constexpr SettingValue flag(bool Nastaveni::* field, bool fallback)
{
    return {.field = field, .fallback = fallback};
}

constexpr SettingValue seconds(double Nastaveni::* field, double fallback, double most,
                               double Nastaveni::* floor = nullptr)
{
    return {.field = field, .fallback = fallback, .most = most, .floor = floor};
}

constexpr SettingValue text(QString Nastaveni::* field, const char* fallback = "", TextShape shape = TextShape::Line,
                            std::span<const char* const> offers = {}, TextCheck check = nullptr)
{
    return {.field = field, .fallback = fallback, .shape = shape, .offers = offers, .check = check};
}

template <auto Member>
constexpr SettingValue choice(std::remove_cvref_t<decltype(std::declval<Nastaveni&>().*Member)> fallback,
                              std::span<const SettingChoice> choices, QString Nastaveni::* choiceText = nullptr)
{
    return {.field = choice_field<Member>(),
            .fallback = int(fallback),
            .range = {0, int(choices.size()) - 1},
            .choices = choices,
            .choiceText = choiceText};
}

// The dialog's pages, in order.
enum class SettingPage { Stahovani, Server };
// Their tab titles.
QString setting_page_title(SettingPage page);

// A button that goes with a field.
enum class SettingButton {
    None,
    ChooseCookies,  // beside it: "Vybrat…" a cookies file
    ClearHistory,   // on a line of its own under it: "Smazat historii"
};

struct SettingLook {
    SettingPage page;
    const char* label;        // the form's; a check box's own text
    int width = 0;            // a text field's least width; a block of lines: its width
    int step = 1;             // a whole number's
    const char* zeroText = "";   // what a whole number shows for 0
    bool sameLine = false;       // beside the row before, after this label
    SettingButton button = SettingButton::None;
};

// A value written otherwise than as a plain number ("500k"): the number, or
// none when it cannot be read.
using OptionReader = std::optional<int> (*)(const QString&);

// On the command line; an empty name: the setting has no option.
struct SettingOption {
    const char* name = "";        // without "--"
    char shortName = 0;           // 0: none
    const char* valueName = "";   // as --help shows it; empty: a switch that turns the setting on
    const char* help = "";        // for --help, Czech; "\n" goes on on the next line
    bool turnsOff = false;        // a switch that turns the setting off (--no-…)
    OptionReader read = nullptr;  // a whole number's own spelling
    const char* readHint = "";    // how such a value is written, for the error
};

struct SettingRow {
    const char* key;   // in the settings file
    SettingValue value;
    SettingLook look;
    SettingOption option = {};
};

std::span<const SettingRow> settings_table();

// The row of the setting at `member` of a Nastaveni (its address in `n`).
std::size_t setting_index(const Nastaveni& n, const void* member);

template <typename T>
std::size_t setting_index(T Nastaveni::* field)
{
    static const Nastaveni probe;
    return setting_index(probe, &(probe.*field));
}

template <typename T>
const SettingRow& setting_row(T Nastaveni::* field)
{
    return settings_table()[setting_index(field)];
}

// The member a row edits, in `n`.
const void* setting_address(const SettingRow& row, const Nastaveni& n);

// A row's value in `n` is set to its default.
void reset_setting(const SettingRow& row, Nastaveni& n);
// The value of `row` in `from` is copied into `to`.
void copy_setting(const SettingRow& row, const Nastaveni& from, Nastaveni& to);

// Settings given apart from the file (the command line's), put over it.
struct SettingOverrides {
    Nastaveni values;
    quint64 given = 0;   // a bit a row

    void give(std::size_t row) { given |= quint64(1) << row; }
    void forget(std::size_t row) { given &= ~(quint64(1) << row); }
    bool has(std::size_t row) const { return given & (quint64(1) << row); }

    template <typename T>
    void set(T Nastaveni::* field, T value)
    {
        values.*field = value;
        give(setting_index(field));
    }
    template <typename T>
    std::optional<T> get(T Nastaveni::* field) const
    {
        return has(setting_index(field)) ? std::optional<T>(values.*field) : std::nullopt;
    }

    // `n` with what was given put over it.
    Nastaveni over(Nastaveni n) const;

    bool operator==(const SettingOverrides&) const = default;
};
