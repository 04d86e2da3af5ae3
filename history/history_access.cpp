/*
 * Makes the recorder, the observer feeding it and the readable history when first asked for, and
 * keeps each for later calls. The three getters answer null while `n.history` is false, even if
 * the objects already exist.
 */
#include "history/history_access.h"

HistoryAccess::HistoryAccess(QObject* context, std::function<void(const QString&)> notice,
                             HistoryRecorder::Pace pace)
    : m_context(context), m_notice(std::move(notice)), m_pace(pace)
{
}

HistoryRecorder* HistoryAccess::recorder(const Nastaveni& n)
{
    if (!n.history)
        return nullptr;
    if (!m_recorder)
        m_recorder = std::make_unique<HistoryRecorder>(SeriesHistory::defaultPath(), m_context, m_notice, m_pace);
    return m_recorder.get();
}

JobObserver* HistoryAccess::observer(const Nastaveni& n)
{
    HistoryRecorder* r = recorder(n);
    if (!r)
        return nullptr;
    // The rows keep a reference to the recorder, which must outlive them: m_recorder is declared
    // earlier, so it is destroyed later.
    if (!m_rows)
        m_rows = std::make_unique<HistoryRows>(*r);
    return m_rows.get();
}

SeriesHistory* HistoryAccess::history(const Nastaveni& n)
{
    if (!n.history)
        return nullptr;
    flush();   // what the last job recorded is read back
    // A failed open leaves m_history null, so the next call tries again.
    if (!m_history) {
        auto o = SeriesHistory::open(SeriesHistory::defaultPath());
        if (auto* ok = std::get_if<SeriesHistory::Opened>(&o)) {
            m_history = std::move(ok->history);
            if (!ok->movedAside.isEmpty())
                m_notice(damagedHistoryNotice(ok->movedAside));
        }
    }
    return m_history.get();
}

void HistoryAccess::flush()
{
    if (m_recorder)
        m_recorder->flush();
}
