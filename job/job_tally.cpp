/*
 * Keeps a job's results by row and by number, and sums them up in outcome(). saved, failed and
 * copied each end a row and raise the ended count; copySaved and placeholder change how a row that
 * has already ended is counted, so they leave that figure alone.
 */
#include "job/job_tally.h"

#include <algorithm>

void JobTally::reset()
{
    *this = JobTally();
}

void JobTally::saved(qint64 row, const QString& path, bool nonEmpty, qint64 bytes)
{
    // An empty file counts as saved but is not listed, so fileOf and firstFile do not find its
    // row.
    if (nonEmpty)
        m_files[row] = path;
    m_savedBytes[row] = bytes;
    m_bytes += bytes;
    ++m_saved;
    ++m_ended;
}

void JobTally::failed(qint64 row, const QString& name, const FailureReason& why)
{
    m_failures.push_back({row, name, why});
    ++m_ended;
}

std::optional<QString> JobTally::fileOfNumber(qint64 number) const
{
    const auto it = m_numbers.find(number);
    if (it == m_numbers.end())
        return std::nullopt;
    return it->second;
}

void JobTally::copied(const Copy& c)
{
    m_copyList.push_back(c);
    ++m_ended;
}

void JobTally::copySaved(qint64 row, const QString& path, qint64 bytes)
{
    // The row stops being a copy before it counts as saved, or the outcome would report it under
    // both.
    std::erase_if(m_copyList, [&](const Copy& c) { return c.row == row; });
    m_files[row] = path;
    m_bytes += bytes;
    ++m_saved;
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
    // The map has no order, so the lowest row is searched for: with rows 5 and 2 saved, row 2's
    // file is returned.
    const auto first = std::min_element(m_files.begin(), m_files.end(),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first == m_files.end())
        return std::nullopt;
    return first->second;
}

std::optional<JobTally::Body> JobTally::body(qint64 row) const
{
    const auto it = m_bodies.find(row);
    if (it == m_bodies.end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> JobTally::placeholder(qint64 row)
{
    std::optional<QString> file;
    if (const auto it = m_files.find(row); it != m_files.end()) {
        // The path is copied out before the erase, which ends the iterator's life; it is needed
        // again below and as the result.
        file = it->second;
        m_files.erase(it);
        m_bytes -= m_savedBytes[row];
        --m_saved;
    }
    std::erase_if(m_copyList, [&](const Copy& c) { return c.row == row; });
    // This map is keyed by number, not row, so its entries are found by path. A row without a
    // listed file removes none.
    std::erase_if(m_numbers, [&](const auto& n) { return file && n.second == *file; });
    return file;
}

JobOutcome JobTally::outcome(qint64 count) const
{
    JobOutcome o;
    o.count = count;
    o.saved = m_saved;
    o.failed = failedCount();
    o.copies = qint64(m_copyList.size());
    o.bytes = m_bytes;
    // The first image of the series that failed says why.
    const auto first = std::min_element(m_failures.begin(), m_failures.end(),
                                        [](const auto& a, const auto& b) { return a.row < b.row; });
    if (first != m_failures.end())
        o.first = *first;
    return o;
}
