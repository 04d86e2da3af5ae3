#pragma once
// Where a job tells how each of its images ended, for the history of series.
// Called on the job's thread; an implementation must not hold it up.

#include "job/series_key.h"

#include <QString>

struct ImageRecord {
    qint64 number = 0;
    ImageState state = ImageState::Saved;
    QString file;           // saved: its path
    qint64 size = 0;
    QString etag;           // saved: the server's validators, when it sent them
    QString lastModified;
    QString reason;         // failed: why, in Czech
};

class JobRecorder {
public:
    virtual ~JobRecorder() = default;
    virtual void jobStarted(const SeriesRun& run) = 0;
    virtual void imageEnded(const ImageRecord& image) = 0;
    // Ended, stopped or failed: what is pending may be written now.
    virtual void jobEnded() = 0;
};
