#include "check/same_pictures.h"

std::vector<SamePictures::Judged> SamePictures::add(qint64 counter, quint64 hash, qint64 size)
{
    std::set<qint64>& group = m_groups[{hash, size}];
    group.insert(counter);
    const qint64 first = *group.begin();
    if (counter != first)
        return {{counter, first}};
    // The new first of its group: every other one is now a copy of it.
    std::vector<Judged> out{{counter, std::nullopt}};
    for (qint64 other : group)
        if (other != counter)
            out.push_back({other, counter});
    return out;
}
