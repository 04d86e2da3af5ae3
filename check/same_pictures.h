#pragma once
// The same-picture rule over a folder: a file byte-identical to an earlier
// one of the series is a copy of the host's placeholder. Files are checked
// in parallel and come in any order, so the rule orders them by counter: a
// file can turn out to be earlier than the one it first seemed a copy of.
// Pure.

#include "job/same_picture.h"

class SamePictures {
public:
    struct Judged {
        qint64 counter = 0;
        std::optional<qint64> copyOf;   // the earliest file with the same body; none: the first of it
        bool operator==(const Judged&) const = default;
    };

    // File `counter` has a body of this fingerprint and size. Returns every
    // file whose verdict this changes, the file itself first.
    std::vector<Judged> add(qint64 counter, quint64 hash, qint64 size);

private:
    SamePictureRule m_rule;
};
