#pragma once
// The history of series as a front end uses it: the recorder its jobs hand
// their images to, and the history read back for an update or a list, once
// what was handed over is written. Both are made when first wanted, and
// neither when the history is off.

#include "history/history_recorder.h"
#include "history/history_rows.h"
#include "history/series_history.h"
#include "job/nastaveni.h"

#include <functional>
#include <memory>

class HistoryAccess {
public:
    // `notice` runs in `context`'s thread, once a recorder or for a file
    // that was moved aside.
    HistoryAccess(QObject* context, std::function<void(const QString&)> notice, HistoryRecorder::Pace pace);

    // Null when the history is off.
    HistoryRecorder* recorder(const Nastaveni& n);
    // What a job tells the history: its images, through the recorder; null when the history is off.
    JobObserver* observer(const Nastaveni& n);
    // Null when the history is off or its file cannot be opened.
    SeriesHistory* history(const Nastaveni& n);
    // Returns once everything handed to the recorder so far is written.
    void flush();

private:
    QObject* m_context;
    std::function<void(const QString&)> m_notice;
    HistoryRecorder::Pace m_pace;
    std::unique_ptr<HistoryRecorder> m_recorder;
    std::unique_ptr<HistoryRows> m_rows;
    std::unique_ptr<SeriesHistory> m_history;
};
