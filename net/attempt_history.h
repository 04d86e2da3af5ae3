#pragma once
// What a transfer's attempts so far came to: how many further ones were made,
// whether the request went once more on a new connection, when the next one
// is due, how the last one failed, and the connections they opened. Engine
// thread; the main thread reads the connections after the completion arrived.

#include <chrono>
#include <utility>

class AttemptHistory {
public:
    using Clock = std::chrono::steady_clock;

    // Further attempts made after transient failures.
    int further() const { return m_further; }
    // One more after a transient failure, due at `when`.
    void again(Clock::time_point when)
    {
        ++m_further;
        m_waitUntil = when;
    }
    Clock::time_point waitUntil() const { return m_waitUntil; }
    // Waits for its host (paused by a Retry-After), not a further attempt.
    void holdUntil(Clock::time_point when) { m_waitUntil = when; }

    // The request is sent once more on a new connection, once per transfer:
    // a kept connection the server had given up on says nothing of it.
    bool freshTried() const { return m_freshTried; }
    void sendFresh()
    {
        m_freshTried = true;
        m_fresh = true;
    }
    void needFresh(bool fresh) { m_fresh = fresh; }
    // Whether the next attempt must not reuse a connection; asking clears it.
    bool takeFresh() { return std::exchange(m_fresh, false); }

    void ended(int connectsOpened, bool unreached)
    {
        m_connects += connectsOpened;
        m_unreached = unreached;
    }
    // The last attempt made no connection to the server.
    bool unreached() const { return m_unreached; }
    int connects() const { return m_connects; }
    void failed(bool transient) { m_lastTransient = transient; }
    bool lastTransient() const { return m_lastTransient; }

private:
    int m_further = 0;
    bool m_freshTried = false;
    bool m_fresh = false;
    Clock::time_point m_waitUntil;
    int m_connects = 0;
    bool m_unreached = false;
    bool m_lastTransient = false;
};
