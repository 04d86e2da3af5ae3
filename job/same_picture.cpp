/*
 * Groups numbers by fingerprint and size, keeps each group ordered by rank, and reports how an
 * added number changes which one comes first.
 */
#include "job/same_picture.h"

std::vector<SamePictureRule::Judged> SamePictureRule::add(qint64 number, qint64 rank, quint64 fingerprint,
                                                          qint64 size)
{
    if (size <= 0)
        return {{number, std::nullopt}};
    Body& body = m_bodies[{fingerprint, size}];
    // Read before the insertion; a new body yields the number itself, so no takeover is reported
    // below.
    const qint64 firstBefore = body.byRank.empty() ? number : body.byRank.begin()->second;
    if (const auto [it, added] = body.rankOf.try_emplace(number, rank); added)
        body.byRank.emplace(rank, number);
    const qint64 first = body.byRank.begin()->second;
    if (number != first)
        return {{number, first}};
    // With 5 held at rank 5, adding 3 at rank 3 returns {3, none} and then {5, 3}.
    std::vector<Judged> out{{number, std::nullopt}};
    // The new first of its body: every other one is now a copy of it.
    if (firstBefore != number)
        for (const auto& [r, other] : body.byRank)
            if (other != number)
                out.push_back({other, number});
    return out;
}
