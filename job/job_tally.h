#pragma once
// What a job's images came to, row by row: the files saved, the failures and
// the counts that its outcome reports.

#include "job/image_event.h"

#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

class JobTally {
public:
    void reset();
    // A row's image was saved (or found already there); `bytes` were fetched for it.
    void saved(qint64 row, const QString& path, bool nonEmpty, qint64 bytes);
    // `name`: the file name the row's image was to have.
    void failed(qint64 row, const QString& name, const FailureReason& why, bool copy);
    // The file of a row this job saved or found; nullopt otherwise.
    std::optional<QString> fileOf(qint64 row) const;
    // The file of the first row saved; nullopt when none was.
    std::optional<QString> firstFile() const;
    // Every row saved, with its file.
    const std::unordered_map<qint64, QString>& files() const { return m_files; }

    qint64 ended() const { return m_ended; }
    qint64 failedCount() const { return qint64(m_failures.size()); }
    qint64 bytes() const { return m_bytes; }
    // The figures of an outcome; its end and update are the job's to fill in.
    JobOutcome outcome(qint64 count) const;

private:
    std::unordered_map<qint64, QString> m_files;   // row -> saved file
    std::vector<JobOutcome::Failure> m_failures;   // in the order they failed
    qint64 m_ended = 0;
    qint64 m_saved = 0;
    qint64 m_copies = 0;
    qint64 m_bytes = 0;
};
