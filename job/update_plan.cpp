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
        const bool isPresent = in.present.count(n) > 0;
        auto skip = [&](SkipReason why) { plan.skipped.emplace_back(n, why); };
        if (isPresent) {
            skip(SkipReason::Saved);
            continue;
        }
        if (p > endPlace) {
            skip(SkipReason::Gone);
            continue;
        }
        if (lastPlace && p <= *lastPlace) {
            // Before the last saved image: only what failed is asked for again.
            if (rec == in.recorded.end()) {
                if (in.refetchDeleted)
                    plan.again.push_back(n);
                else
                    skip(SkipReason::Absent);
            } else if (rec->second == ImageState::Failed) {
                plan.again.push_back(n);
            } else if (rec->second == ImageState::Missing || rec->second == ImageState::Copy
                       || rec->second == ImageState::Placeholder) {
                skip(SkipReason::Missing);
            } else if (rec->second == ImageState::Trashed) {
                skip(SkipReason::Deleted);
            } else if (in.refetchDeleted) {
                plan.again.push_back(n);
            } else {
                skip(SkipReason::Deleted);
            }
            continue;
        }
        // Past the last saved image and within the end: new, whatever an
        // earlier run found (the server has grown since).
        plan.fresh.push_back(n);
    }
    return plan;
}
