#pragma once
// What a job tells of itself, as values: each image's life, the progress of
// the whole job, and how it ended. The window's listing and boxes, the
// command line's lines and exit code and the history's rows are each made
// from these in one place; none of them reads a text back.

#include "job/failure_reason.h"
#include "job/series_key.h"

#include <QString>

#include <optional>
#include <vector>

// What the server's answer to an image said beyond its body.
struct ReplyFacts {
    bool missing = false;    // 404, 410, a page in place of the picture, a placeholder
    bool copy = false;       // the same picture as an earlier number's
    QString finalUrl;        // where the body came from, after any redirects
    QString contentType;
    QString etag;
    QString lastModified;
    quint64 fingerprint = 0; // of the body; 0 when none was kept
};

enum class ImageStatus {
    Queued,         // next in line: its transfer starts, or is asked for
    Pausing,        // in its slot's pause before it starts
    RetryWait,      // waiting before attempt `attempt` of `attempts`
    Running,
    Saved,
    AlreadyThere,   // in the folder before the job, not fetched
    Empty,          // saved, but the server sent no byte
    Missing,        // the server has nothing under the number
    Failed,
    Copy,           // the same picture as an earlier number's
    Placeholder,    // the host's placeholder in place of the picture
    Stopped,
};

// Whether the image's life is over in this job.
constexpr bool hasEnded(ImageStatus s)
{
    return s != ImageStatus::Queued && s != ImageStatus::Pausing && s != ImageStatus::RetryWait
        && s != ImageStatus::Running;
}
// Whether the image ended without a file (Stopped aside). A copy of an
// earlier picture is no failure: its picture is there, under the earlier number.
constexpr bool hasFailed(ImageStatus s)
{
    return s == ImageStatus::Missing || s == ImageStatus::Failed || s == ImageStatus::Placeholder;
}

struct ImageEvent {
    qint64 row = 0;          // its place in the job, from 1
    qint64 number = 0;       // its serial number in the address
    ImageStatus status = ImageStatus::Queued;
    QString file;            // the target; once saved, the file written
    qint64 bytes = 0;        // received so far; once saved, the file's size
    qint64 total = -1;       // the size the server announced, -1 unknown
    bool report = false;     // Running: a progress report, `bytes` of `total`
    int attempt = 0;         // RetryWait: the attempt waited for, of `attempts`
    int attempts = 0;
    FailureReason reason;    // an image that failed
    ReplyFacts reply;        // an image that ended with an answer
    bool again = false;      // it had ended already, and is judged anew (a placeholder found at the end)
};

// The whole job, after each change.
struct JobProgress {
    qint64 count = 0;        // images in the job
    qint64 ended = 0;        // saved, found or failed
    qint64 bytes = 0;        // received, those in flight included
    qint64 permille = 0;     // thousandths of the job, each image in flight counting for its part
    // One image at a time: the running one's figures (total -1: not known).
    bool oneAtATime = true;
    bool running = false;
    qint64 currentTotal = -1;
    qint64 currentBytes = 0;
};

// What "Stáhnout nové obrázky" came to.
struct UpdateOutcome {
    qint64 freshSaved = 0;   // past the last image saved before
    qint64 from = 0, to = 0; // the first and last of those, in the series' order
    qint64 againSaved = 0;   // failed or never ended before, saved now
    qint64 refetchedSaved = 0;   // deleted by the user, saved again as asked
    qint64 failed = 0;       // failed now, the server's gaps aside
    std::vector<qint64> failedNumbers;   // those, in the series' order
    qint64 gaps = 0;         // numbers the server does not have
    bool historyUnread = false;   // the history could not be read: the folder alone said what was saved
    qint64 deletedSkipped = 0;
    int numberWidth = 0;     // the number's fixed width in the address, 0 none
};

struct JobOutcome {
    enum class End {
        Finished,    // every image tried
        Failed,      // a failed image ended the job (stop on error)
        Stopped,     // Stop, or the front end closing
        NotStarted,  // no transfer could start
    };
    End end = End::Finished;
    qint64 count = 0;
    qint64 saved = 0;        // saved or found already there
    qint64 failed = 0;
    qint64 copies = 0;       // not saved as the same picture as an earlier number's; no failure
    qint64 bytes = 0;        // of the files saved
    // The first image of the series that failed, and why.
    struct Failure {
        qint64 row = 0;
        QString name;        // its file name
        FailureReason reason;
    };
    std::optional<Failure> first;
    std::optional<UpdateOutcome> update;   // a job of "Stáhnout nové obrázky"
};

struct JobStart {
    qint64 count = 0;
    std::optional<SeriesRun> run;   // the series, when the addresses name one
};

// Whoever shows or keeps what a job does. Called on the job's thread, in
// the order things happen; an implementation must not hold it up.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    // A job is being set up: what the last one showed goes, whether or not this one starts.
    virtual void jobCleared() {}
    virtual void jobStarted(const JobStart&) {}
    virtual void imageChanged(const ImageEvent&) {}
    virtual void progressChanged(const JobProgress&) {}
    virtual void jobEnded(const JobOutcome&) {}
};
