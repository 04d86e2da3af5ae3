/*
 * Gives the rule a file's counter in both number places, so its answers name files by counter.
 */
#include "check/same_pictures.h"

std::vector<SamePictures::Judged> SamePictures::add(qint64 counter, quint64 hash, qint64 size)
{
    std::vector<Judged> out;
    for (const SamePictureRule::Judged& j : m_rule.add(counter, counter, hash, size))
        out.push_back({j.number, j.copyOf});
    return out;
}
