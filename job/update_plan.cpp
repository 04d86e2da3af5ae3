#include "job/update_plan.h"

#include <algorithm>

std::vector<qint64> UpdatePlan::fetch() const
{
    std::vector<qint64> out = again;
    out.insert(out.end(), fresh.begin(), fresh.end());
    return out;
}

qint64 UpdatePlan::skippedFor(SkipReason reason) const
{
    return std::count_if(skipped.begin(), skipped.end(), [reason](const auto& s) { return s.second == reason; });
}

bool namesContradict(const QString& base, const SeriesShape& shape, const GivenNames& given)
{
    return (given.base && *given.base != base) || (given.width && *given.width != shape.width)
        || (given.counterStart && *given.counterStart != shape.counterStart);
}

namespace {

// The furthest place saved: recorded so, or a file in the folder. A number
// before the first one is not of this series.
std::optional<qint64> lastSavedPlace(const UpdateInput& in)
{
    std::optional<qint64> lastPlace;
    auto noteSaved = [&](qint64 n) {
        const qint64 p = in.shape.place(n);
        if (p >= 0 && (!lastPlace || p > *lastPlace))
            lastPlace = p;
    };
    for (const auto& [n, state] : in.recorded)
        if (state == ImageState::Saved)
            noteSaved(n);
    for (qint64 n : in.present)
        noteSaved(n);
    return lastPlace;
}

// Everything known, and every place up to the last saved one or the end,
// whichever is further: a hole in the folder is accounted for too. Places
// before the first (numbers not of the series) may be among them.
std::set<qint64> placesToDecide(const UpdateInput& in, std::optional<qint64> lastPlace, qint64 endPlace)
{
    std::set<qint64> places;
    for (const auto& [n, state] : in.recorded)
        places.insert(in.shape.place(n));
    for (qint64 n : in.present)
        places.insert(in.shape.place(n));
    for (qint64 p = 0; p <= std::max(lastPlace.value_or(-1), endPlace); ++p)
        places.insert(p);
    return places;
}

// What the plan does with one number.
struct PlaceDecision {
    enum class Action {
        Skip,      // left alone, for `why`
        Again,     // asked for again: failed before or never ended
        Refetch,   // asked for again: saved once, its file is gone
        Fresh,     // new past the last saved one
    };
    Action action;
    SkipReason why = SkipReason::Saved;
};

// What a plan knows of the series as a whole, the same for every place.
struct PlanBounds {
    std::optional<qint64> lastPlace;   // the furthest place saved
    qint64 endPlace = -1;              // the server's end; -1 when it has not even the first
    qint64 knownPlace = -1;            // how far the series is known to reach
};

PlaceDecision skipFor(SkipReason why)
{
    return {PlaceDecision::Action::Skip, why};
}

// A place up to the last saved one that is not in the folder: what failed,
// and every hole a job stopped, cancelled or killed left (never recorded, no
// file). Of a folder the history does not know, a file that is not there
// may as well have been deleted: left alone as one.
PlaceDecision decideBeforeLastSaved(const UpdateInput& in, bool savedOnce)
{
    if (in.recorded.empty() && !in.refetchDeleted)
        return skipFor(SkipReason::Absent);
    if (savedOnce || in.recorded.empty()) {
        if (!in.refetchDeleted)
            return skipFor(SkipReason::Deleted);
        return {PlaceDecision::Action::Refetch};
    }
    return {PlaceDecision::Action::Again};
}

// The decision for number n at place p; pure, the first rule that holds wins.
PlaceDecision decidePlace(const UpdateInput& in, const PlanBounds& b, qint64 n, qint64 p)
{
    const auto rec = in.recorded.find(n);
    const bool recorded = rec != in.recorded.end();
    auto is = [&](ImageState st) { return recorded && rec->second == st; };
    if (in.present.count(n) > 0)
        return skipFor(SkipReason::Saved);
    if (p > b.endPlace)
        return skipFor(SkipReason::Gone);
    // The user threw it away: never fetched back.
    if (is(ImageState::Trashed))
        return skipFor(SkipReason::Deleted);
    // A gap within the range the series is known to reach.
    if ((is(ImageState::Missing) || is(ImageState::Copy) || is(ImageState::Placeholder)) && p <= b.knownPlace)
        return skipFor(SkipReason::Missing);
    if (b.lastPlace && p <= *b.lastPlace)
        return decideBeforeLastSaved(in, is(ImageState::Saved));
    // Past the last saved image and within the end: new, whatever an earlier
    // run found (the server has grown since).
    return {PlaceDecision::Action::Fresh};
}

} // namespace

UpdatePlan planUpdate(const UpdateInput& in)
{
    const SeriesShape& s = in.shape;
    UpdatePlan plan;
    plan.end = in.end;

    PlanBounds b;
    b.lastPlace = lastSavedPlace(in);
    if (b.lastPlace)
        plan.lastSaved = s.numberAt(*b.lastPlace);

    b.endPlace = in.end ? s.place(*in.end) : -1;
    // Files of numbers past the end, in a folder the history does not speak
    // for, are not this series' as the options name it: nothing is planned
    // from them.
    if (in.recorded.empty() && in.end && b.lastPlace && *b.lastPlace > b.endPlace) {
        plan.misfit = plan.lastSaved;
        return plan;
    }
    // The range the series is known to reach: a number the server did not
    // have inside it is a gap, past it the server may have it by now.
    b.knownPlace = b.lastPlace.value_or(-1);
    if (in.lastKnown)
        b.knownPlace = std::max(b.knownPlace, s.place(*in.lastKnown));

    for (qint64 p : placesToDecide(in, b.lastPlace, b.endPlace)) {
        if (p < 0)
            continue;
        const qint64 n = s.numberAt(p);
        const PlaceDecision d = decidePlace(in, b, n, p);
        switch (d.action) {
        case PlaceDecision::Action::Skip:
            plan.skipped.emplace_back(n, d.why);
            break;
        case PlaceDecision::Action::Refetch:
            plan.refetched.insert(n);
            plan.again.push_back(n);
            break;
        case PlaceDecision::Action::Again:
            plan.again.push_back(n);
            break;
        case PlaceDecision::Action::Fresh:
            plan.fresh.push_back(n);
            break;
        }
    }
    return plan;
}
