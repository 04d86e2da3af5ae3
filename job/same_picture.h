#pragma once
// "The same picture": a body byte-identical to another number's, told by
// its fingerprint and size, is a copy of it (a host's placeholder, as a
// rule). Of the numbers that share a body, the first is the picture and every
// other one its copy. Which one is first is the caller's order: a job's
// pictures in the order they arrived, since a picture once saved stays saved;
// a folder's files by their counters, since a folder has no order of arrival
// and a lower counter found later takes over. An empty body is no picture and
// repeats none. Pure.

#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class SamePictureRule {
public:
    struct Judged {
        qint64 number = 0;
        std::optional<qint64> copyOf;   // the first number of its body; none: it is that first one
        bool operator==(const Judged&) const = default;
    };

    // The picture of `number` has a body of this fingerprint and size; `rank`
    // places it among the others of its body (the lowest is first). Returns
    // every number whose verdict this changes, `number` first. A number
    // given again keeps its first rank.
    std::vector<Judged> add(qint64 number, qint64 rank, quint64 fingerprint, qint64 size);

private:
    struct Body {
        std::set<std::pair<qint64, qint64>> byRank;   // (rank, number)
        std::map<qint64, qint64> rankOf;
    };
    std::map<std::pair<quint64, qint64>, Body> m_bodies;
};
