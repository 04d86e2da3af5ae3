/*
 * Judges each arriving picture by the redirect rule first and the same-picture rule second; one
 * found redirected away is not remembered for later comparisons. Calls share m_redirectRule, which
 * redirectedAway itself settles, so the order of calls matters.
 */
#include "job/placeholder_rules.h"

#include <QUrl>

bool address_carries_number(const QString& address, qint64 number)
{
    const QString path = QUrl(address).path(QUrl::FullyDecoded);
    qsizetype i = 0;
    while (i < path.size()) {
        if (!path[i].isDigit()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < path.size() && path[end].isDigit())
            ++end;
        // For number 42, a run of 0042 matches and 142 does not; a run too long for qint64 leaves
        // ok false and is passed over.
        bool ok = false;
        const qint64 v = path.mid(i, end - i).toLongLong(&ok);
        if (ok && v == number)
            return true;
        i = end;
    }
    return false;
}

bool PlaceholderRules::redirectedAway(qint64 number, const QString& asked, const QString& finalAddress)
{
    // An undecided rule is an empty optional, which does not equal false, so it goes on to be
    // decided below.
    if (!m_on || m_redirectRule == false)
        return false;
    // No redirect, nothing lost: the usual case, judged without parsing.
    if (m_redirectRule && finalAddress == asked)
        return false;
    const bool carries = address_carries_number(finalAddress, number);
    if (!m_redirectRule) {
        // Only an address that held the number can lose it.
        if (!address_carries_number(asked, number))
            return false;
        // Set once and kept; the picture that decides the rule is itself never judged lost.
        m_redirectRule = carries;
        return false;
    }
    return !carries;
}

PlaceholderVerdict PlaceholderRules::judge(qint64 number, const QString& asked, const QString& finalAddress,
                                           quint64 fingerprint, qint64 size)
{
    if (!m_on || size <= 0)
        return {};
    if (redirectedAway(number, asked, finalAddress))
        return {PlaceholderVerdict::Kind::RedirectedAway, 0};
    if (const auto copyOf = m_same.add(number, m_arrived++, fingerprint, size).front().copyOf)
        return {PlaceholderVerdict::Kind::SameAs, *copyOf};
    return {};
}
