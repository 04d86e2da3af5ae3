#pragma once
// One run of a series at a time: a job or an update holds an advisory lock on
// its series (its folder and its address with the number marked), across
// processes. The lock is a file in the application's data folder, named by a
// hash of the two, that holds the holder's process id; the system lets the
// lock go when the holder ends, however it ends.

#include "job/series_key.h"

#include <QString>

#include <memory>
#include <variant>

class SeriesLock {
public:
    // Another process holds the series; `pid` 0 when it could not be read.
    struct Held {
        qint64 pid = 0;
    };
    // The folder of the lock files: the data folder's "zamky".
    static QString defaultFolder();
    // Takes the lock at once or says who holds it. A lock file that cannot be
    // made at all (a read-only data folder) locks nothing: the run goes on.
    static std::variant<std::unique_ptr<SeriesLock>, Held> take(const SeriesKey& key,
                                                                const QString& folder = defaultFolder());
    ~SeriesLock();

    SeriesLock(const SeriesLock&) = delete;
    SeriesLock& operator=(const SeriesLock&) = delete;

private:
    explicit SeriesLock(int fd) : m_fd(fd) {}
    int m_fd;   // -1: nothing held
};

// The lock of the series the fields name, as every front end takes it: the
// folder and the first address (the second may be left out of an update).
// Fields that name no series lock nothing.
std::variant<std::unique_ptr<SeriesLock>, SeriesLock::Held> takeSeriesLock(const VstupyOkna& v);
