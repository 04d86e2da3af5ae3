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

UpdatePlan planUpdate(const UpdateInput& in)
{
    const SeriesShape& s = in.shape;
    UpdatePlan plan;
    plan.end = in.end;

    // The furthest place saved: recorded so, or a file in the folder. A
    // number before the first one is not of this series.
    std::optional<qint64> lastPlace;
    auto noteSaved = [&](qint64 n) {
        const qint64 p = s.place(n);
        if (p >= 0 && (!lastPlace || p > *lastPlace))
            lastPlace = p;
    };
    for (const auto& [n, state] : in.recorded)
        if (state == ImageState::Saved)
            noteSaved(n);
    for (qint64 n : in.present)
        noteSaved(n);
    if (lastPlace)
        plan.lastSaved = s.numberAt(*lastPlace);

    const qint64 endPlace = in.end ? s.place(*in.end) : -1;
    // Files of numbers past the end, in a folder the history does not speak
    // for, are not this series' as the options name it: nothing is planned
    // from them.
    if (in.recorded.empty() && in.end && lastPlace && *lastPlace > endPlace) {
        plan.misfit = plan.lastSaved;
        return plan;
    }
    // The range the series is known to reach: a number the server did not
    // have inside it is a gap, past it the server may have it by now.
    qint64 knownPlace = lastPlace.value_or(-1);
    if (in.lastKnown)
        knownPlace = std::max(knownPlace, s.place(*in.lastKnown));
    // Everything known, and every place up to the last saved one or the end,
    // whichever is further: a hole in the folder is accounted for too.
    std::set<qint64> places;
    for (const auto& [n, state] : in.recorded)
        places.insert(s.place(n));
    for (qint64 n : in.present)
        places.insert(s.place(n));
    for (qint64 p = 0; p <= std::max(lastPlace.value_or(-1), endPlace); ++p)
        places.insert(p);

    for (qint64 p : places) {
        if (p < 0)
            continue;
        const qint64 n = s.numberAt(p);
        const auto rec = in.recorded.find(n);
        const bool recorded = rec != in.recorded.end();
        auto is = [&](ImageState st) { return recorded && rec->second == st; };
        auto skip = [&](SkipReason why) { plan.skipped.emplace_back(n, why); };
        if (in.present.count(n) > 0) {
            skip(SkipReason::Saved);
            continue;
        }
        if (p > endPlace) {
            skip(SkipReason::Gone);
            continue;
        }
        if (is(ImageState::Trashed)) {
            // The user threw it away: never fetched back.
            skip(SkipReason::Deleted);
            continue;
        }
        if ((is(ImageState::Missing) || is(ImageState::Copy) || is(ImageState::Placeholder))
            && p <= knownPlace) {
            skip(SkipReason::Missing);
            continue;
        }
        if (lastPlace && p <= *lastPlace) {
            // Before the last saved image: what failed, and every hole a job
            // stopped, cancelled or killed left (never recorded, no file).
            // Of a folder the history does not know, a file that is not
            // there may as well have been deleted: left alone as one.
            if (in.recorded.empty() && !in.refetchDeleted) {
                skip(SkipReason::Absent);
                continue;
            }
            if (is(ImageState::Saved) || in.recorded.empty()) {
                if (!in.refetchDeleted) {
                    skip(SkipReason::Deleted);
                    continue;
                }
                plan.refetched.insert(n);
            }
            plan.again.push_back(n);
            continue;
        }
        // Past the last saved image and within the end: new, whatever an
        // earlier run found (the server has grown since).
        plan.fresh.push_back(n);
    }
    return plan;
}
