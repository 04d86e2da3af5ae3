#include "job/job_tally.h"

#include <algorithm>

void JobTally::reset()
{
    *this = JobTally();
}

void JobTally::saved(qint64 row, const QString& path, bool nonEmpty, qint64 bytes)
{
    if (nonEmpty)
        m_files[row] = path;
    m_bytes += bytes;
    ++m_saved;
    ++m_ended;
}

void JobTally::failed(qint64 row, const QString& name, const FailureReason& why, bool copy)
{
    m_failures.push_back({row, name, why});
    ++m_ended;
    if (copy)
        ++m_copies;
}

std::optional<QString> JobTally::fileOf(qint64 row) const
{
    const auto it = m_files.find(row);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> JobTally::firstFile() const
{
    const auto first = std::min_element(m_files.begin(), m_files.end(),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first == m_files.end())
        return std::nullopt;
    return first->second;
}

JobOutcome JobTally::outcome(qint64 count) const
{
    JobOutcome o;
    o.count = count;
    o.saved = m_saved;
    o.failed = failedCount();
    o.copies = m_copies;
    o.bytes = m_bytes;
    // The first image of the series that failed says why.
    const auto first = std::min_element(m_failures.begin(), m_failures.end(),
                                        [](const auto& a, const auto& b) { return a.row < b.row; });
    if (first != m_failures.end())
        o.first = *first;
    return o;
}
