#pragma once
// What identifies a series in its history, and what a run of it says:
// its address with the number's places marked, its folder and its base.

#include "job/serie.h"
#include "job/update_plan.h"
#include "job/vstupy.h"

#include <QString>

#include <optional>
#include <variant>

struct SeriesKey {
    QString address;
    QString folder;
    QString base;
    bool operator==(const SeriesKey&) const = default;
};

// What a run says of its series.
struct SeriesRun {
    SeriesKey key;
    QString firstAddress;   // of the first number, as typed
    QString lastAddress;    // of the last number asked for
    SeriesShape shape;
};

// The address with each place of the number marked: "{000}" where it has that
// fixed width, "{n}" where it grows freely. "…/img{000}.jpg".
QString markedAddress(const SerieKdekoli& s);

// The folder as one spelling: absolute, cleaned, no trailing separator.
QString folderKey(const QString& folder);

// The key of the series the fields name; nullopt when the addresses name none.
std::optional<SeriesKey> seriesKey(const QString& adresa1, const QString& adresa2, const QString& folder,
                                   const QString& base);

// The shape of the series the fields name: its first number and direction
// from `serie` when the caller has one, otherwise from the two addresses
// (from the counter's first value where they make no series), and the
// counter's start and width. The reason when the counter is no number.
std::variant<SeriesShape, QString> seriesShape(const VstupyOkna& v, const std::optional<SerieKdekoli>& serie = {});
