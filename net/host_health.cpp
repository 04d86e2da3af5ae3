/*
 * Folds each attempt's outcome into its host's state with a pure function, and keeps the states in
 * a locked map, written by note and read as copies through of.
 */
#include "net/host_health.h"

#include <algorithm>

HostHealth after_attempt(HostHealth h, const HostAttempt& a, HostHealth::Clock::time_point now, int retryAfterMaxMs)
{
    // Any connection made shows the host is there, whatever it answered.
    h.unreachedInRow = a.reached ? 0 : h.unreachedInRow + 1;
    if (a.reached && (a.status == 429 || a.status == 503) && a.retryAfterMs) {
        // A negative wait counts as 0; clamp needs retryAfterMaxMs to be at least 0.
        const int64_t ms = std::clamp<int64_t>(*a.retryAfterMs, 0, retryAfterMaxMs);
        // The later end wins: with 10 s left, a Retry-After of 3 s changes nothing.
        h.pausedUntil = std::max(h.pausedUntil, now + std::chrono::milliseconds(ms));
    }
    return h;
}

bool host_down(const HostHealth& h)
{
    return h.unreachedInRow >= kUnreachedBeforeDown;
}

std::optional<HostHealth::Clock::time_point> host_paused(const HostHealth& h, HostHealth::Clock::time_point now)
{
    if (h.pausedUntil > now)
        return h.pausedUntil;
    return std::nullopt;
}

void HostBook::note(const std::string& origin, const HostAttempt& a, HostHealth::Clock::time_point now,
                    int retryAfterMaxMs)
{
    const std::lock_guard lock(m_lock);
    HostHealth& h = m_hosts[origin];
    h = after_attempt(h, a, now, retryAfterMaxMs);
}

HostHealth HostBook::of(const std::string& origin) const
{
    const std::lock_guard lock(m_lock);
    // Looked up with find, so asking about an unknown host adds no entry.
    const auto it = m_hosts.find(origin);
    return it == m_hosts.end() ? HostHealth{} : it->second;
}
