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
    void failed(qint64 row, const QString& name, const FailureReason& why);
    // The picture of a number was saved (or found) as `path`.
    void numberSaved(qint64 number, const QString& path) { m_numbers[number] = path; }
    std::optional<QString> fileOfNumber(qint64 number) const;
    // A row's image was the same picture as that of number `earlier`: not
    // saved, and no failure; `target` the name it was to have (without the
    // extension when the reply names it).
    struct Copy {
        qint64 row = 0;
        qint64 number = 0;
        qint64 earlier = 0;
        QString target;
    };
    void copied(const Copy& c);
    // The copies not saved; each saved later leaves the list.
    const std::vector<Copy>& copies() const { return m_copyList; }
    // A copy was saved after all, as `path`.
    void copySaved(qint64 row, const QString& path, qint64 bytes);

    // The body a row's image came with (saved or a copy): its fingerprint
    // and size, and whether its file took the place of an older one.
    struct Body {
        quint64 fingerprint = 0;
        qint64 size = 0;
        qint64 number = 0;
        bool replacedOlder = false;
        // A copy's size is its earlier picture's: the fingerprint tells.
        bool sameAs(const Body& o) const { return fingerprint == o.fingerprint; }
    };
    void bodyOf(qint64 row, const Body& body) { m_bodies[row] = body; }
    std::optional<Body> body(qint64 row) const;
    // A row saved or left as a copy turns out to be the host's placeholder:
    // past the series' end, neither saved nor failed, its file no longer the
    // job's. Returns the file it had saved.
    std::optional<QString> placeholder(qint64 row);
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
    std::unordered_map<qint64, QString> m_numbers; // number -> saved file
    std::vector<Copy> m_copyList;
    std::unordered_map<qint64, Body> m_bodies;      // row -> its body
    std::unordered_map<qint64, qint64> m_savedBytes; // row -> bytes fetched for it
    qint64 m_ended = 0;
    qint64 m_saved = 0;
    qint64 m_bytes = 0;
};
