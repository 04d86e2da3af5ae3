#pragma once
// "Stáhnout nové obrázky" decided: from what a series' history says of each
// number, the files still in its folder and the end the server has now, which
// numbers to fetch and why the others are left alone. No I/O.

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

// How an image of a series ended the last time it was asked for.
enum class ImageState {
    Saved,
    Missing,
    Failed,
    Copy,        // the same body as an earlier number of the series
    Placeholder, // the host's stand-in for an image it does not have
    Trashed,     // the user moved the file to the trash: left alone
};

// What names a series' files and orders its numbers.
struct SeriesShape {
    qint64 firstNumber = 1;
    qint64 counterStart = 1;
    int width = 1;               // the counter's width in file names
    bool descending = false;

    // The place of number n in the series: 0 for the first number.
    qint64 place(qint64 n) const { return descending ? firstNumber - n : n - firstNumber; }
    qint64 numberAt(qint64 place) const { return descending ? firstNumber - place : firstNumber + place; }
    // The counter in the name of number n's file, as the job names it.
    qint64 counter(qint64 n) const { return counterStart + place(n); }
};

struct UpdateInput {
    SeriesShape shape;
    std::map<qint64, ImageState> recorded;   // by number
    std::set<qint64> present;                // numbers whose file is in the folder
    std::optional<qint64> end;               // the last number the server has; none: not even the first
    // The last number the history knew to exist before this search: a
    // number known missing up to it is a gap in the series, not a failure.
    std::optional<qint64> lastKnown;
    bool refetchDeleted = false;
};

enum class SkipReason {
    Saved,      // its file is in the folder
    Deleted,    // saved once, its file is gone
    Absent,     // before the last saved one, with no history to say why its file is not there
    Missing,    // a gap: the server did not have it (404, 410, a page), a copy or a placeholder
    Gone,       // past the end the server has now
};

struct UpdatePlan {
    // Both in the series' order; every one asked for again comes before the new ones.
    std::vector<qint64> again;     // up to the last saved one: failed before, never ended, or deleted and asked for
    std::vector<qint64> fresh;     // past the last saved one, up to the end
    std::set<qint64> refetched;    // of `again`, those saved once whose file is gone
    std::vector<std::pair<qint64, SkipReason>> skipped;   // in the series' order
    std::optional<qint64> lastSaved;                      // the furthest number saved before
    std::optional<qint64> end;
    // Files in the folder past the end the server has, of a series the
    // history does not know: the files were named otherwise (another
    // counter or base) and say nothing of what is new. The furthest of them.
    std::optional<qint64> misfit;

    std::vector<qint64> fetch() const;
    qint64 skippedFor(SkipReason reason) const;
};

// The names the user gave for the files, each only when given: the history's
// own are used otherwise, and a given one that differs is refused.
struct GivenNames {
    std::optional<QString> base;
    std::optional<int> width;
    std::optional<qint64> counterStart;
};

// Whether names given for a series contradict those its history has for it.
bool namesContradict(const QString& base, const SeriesShape& shape, const GivenNames& given);

UpdatePlan planUpdate(const UpdateInput& in);
