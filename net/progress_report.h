#pragma once
// How a transfer's progress reaches the main thread: coalesced to one report
// in an interval, never a second while one is on its way, and the last one
// with the completion. The engine thread reports; the main thread clears the
// pending mark as a report arrives.

#include <QtGlobal>

#include <atomic>
#include <chrono>

class ProgressReport {
public:
    using Clock = std::chrono::steady_clock;

    // A new attempt has reported nothing; a small image needs no report
    // before its last one, so the interval starts now.
    void reset() { m_reported = -1; }
    void start(Clock::time_point now) { m_lastReport = now; }

    // Whether `wire` bytes are news worth a report, before the clock is read.
    bool news(qint64 wire) const { return wire > 0 && wire != m_reported && !m_pending.load(); }
    // Whether the interval since the last report is over at `now`; it then
    // starts anew.
    bool dueAt(Clock::time_point now, Clock::duration interval)
    {
        if (now - m_lastReport < interval)
            return false;
        m_lastReport = now;
        return true;
    }
    // A report of `readed` bytes is on its way.
    void posted(qint64 readed)
    {
        m_reported = readed;
        m_pending.store(true);
    }
    // Main thread: it has arrived.
    void delivered() { m_pending.store(false); }

    // Whether the completion carries a last report: with `wire` bytes that the
    // last one did not say, or always (`repeat`).
    void settleFinal(bool wanted, qint64 wire, bool repeat)
    {
        m_final = wanted && wire > 0 && (wire != m_reported || repeat);
    }
    bool hasFinal() const { return m_final; }

private:
    qint64 m_reported = -1;
    Clock::time_point m_lastReport;
    bool m_final = false;
    // Set by the engine thread, cleared by the main thread.
    std::atomic<bool> m_pending{false};
};
