#pragma once
// The clock of a transfer's attempts: whether the request is out, when a byte
// last came, and how its body came (the round trip to its first byte, the
// time to its last) for the early-request rule. Engine thread only.

#include "net/early_request.h"

#include <chrono>
#include <cstdint>

class AttemptTiming {
public:
    using Clock = std::chrono::steady_clock;

    // A new attempt: its request is not out yet.
    void awaitRequest() { m_requestSent = false; }
    // The request goes out: the wait for its answer starts.
    void requestSent(Clock::time_point now)
    {
        m_requestSent = true;
        m_lastActivity = now;
    }
    // Something of the answer came, or the attempt started.
    void touch(Clock::time_point now) { m_lastActivity = now; }
    // The body's first byte came at the last activity.
    void firstByte() { m_firstByte = m_lastActivity; }
    // It came `us` after the request went out.
    void setRoundTrip(int64_t us) { m_roundTripUs = us; }

    bool sent() const { return m_requestSent; }
    Clock::time_point lastActivity() const { return m_lastActivity; }
    // No byte for longer than `limit`.
    bool silentAt(Clock::time_point now, std::chrono::milliseconds limit) const
    {
        return now - m_lastActivity > limit;
    }
    int64_t roundTripUs() const { return m_roundTripUs; }
    int64_t sinceFirstByteUs(Clock::time_point now) const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(now - m_firstByte).count();
    }
    // How the body came, from its first byte to its last.
    Pace pace() const { return Pace{m_roundTripUs, sinceFirstByteUs(m_lastActivity)}; }

private:
    bool m_requestSent = false;
    Clock::time_point m_lastActivity;
    Clock::time_point m_firstByte;
    int64_t m_roundTripUs = 0;
};
