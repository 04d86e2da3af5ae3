#pragma once
// A job's images as the history's rows: each image that ended, with its
// file, its validators or why it failed, handed to a recorder.

#include "job/image_event.h"
#include "job/job_recorder.h"

// How an image that ended is kept; nullopt for one the history does not keep (stopped, or not ended).
std::optional<ImageRecord> historyRow(const ImageEvent& e);

class HistoryRows : public JobObserver {
public:
    explicit HistoryRows(JobRecorder& recorder) : m_recorder(recorder) {}

    void jobStarted(const JobStart& s) override;
    void imageChanged(const ImageEvent& e) override;
    void jobEnded(const JobOutcome&) override { m_recorder.jobEnded(); }

private:
    JobRecorder& m_recorder;
};
