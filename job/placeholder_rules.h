#pragma once
// The placeholders of a series: what an image host answers for a number it no
// longer has. Two rules, over what each received picture is:
//  - a redirect away from the number: once the series' first picture kept its
//    number in its final address, a later one whose final address lost it is
//    the host's shared "removed" picture (a host that names its files by hash
//    loses the number from the first picture on, and the rule stays off);
//  - the same picture for different numbers (job/same_picture.h), the
//    pictures in the order they arrive: a picture once saved stays saved.
// Pure and of one job; the caller fingerprints the bodies.

#include "job/same_picture.h"

#include <QString>

#include <optional>

// Whether the path of `address` (after its host) holds `number` as a whole run
// of digits, padded with zeros or not.
bool address_carries_number(const QString& address, qint64 number);

struct PlaceholderVerdict {
    enum class Kind { Kept, RedirectedAway, SameAs };
    Kind kind = Kind::Kept;
    qint64 sameAs = 0;   // the earlier number, for SameAs
};

class PlaceholderRules {
public:
    explicit PlaceholderRules(bool on = true) : m_on(on) {}

    // The picture of `number` arrived from `finalAddress`; `asked` the address
    // requested. A picture judged Kept is remembered for the pictures after it.
    PlaceholderVerdict judge(qint64 number, const QString& asked, const QString& finalAddress, quint64 fingerprint,
                             qint64 size);
    // Only the redirect rule, for a probe that has no body.
    bool redirectedAway(qint64 number, const QString& asked, const QString& finalAddress);

private:
    bool m_on;
    std::optional<bool> m_redirectRule;   // decided by the first picture
    SamePictureRule m_same;
    qint64 m_arrived = 0;   // the order of arrival, for the same-picture rule
};
