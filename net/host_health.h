#pragma once
// Whether a server is worth asking: after attempts in a row that
// reached no server (refused, unreachable, a name that does not resolve, no
// connection within the limit), the host counts as down and the rest of the
// job's images from it fail at once instead of each waiting out its own
// attempts. A reply with Retry-After to 429 or 503 pauses the whole host, not
// only the image that got it. The rule is pure; HostBook keeps it per host
// for one job, shared by its transfers (the window's and the command line's).

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct HostHealth {
    using Clock = std::chrono::steady_clock;
    int unreachedInRow = 0;
    Clock::time_point pausedUntil{};

    bool operator==(const HostHealth&) const = default;
};

// Attempts in a row that reached no server, after which the host is down:
// an image's first attempt and its retry a second later, so that a job from
// a server that is off costs about a second, not its retries for each image.
constexpr int kUnreachedBeforeDown = 2;

// What one attempt to the host came to.
struct HostAttempt {
    bool reached = true;                     // a connection was made
    long status = 0;                         // the reply's, 0: none
    std::optional<int64_t> retryAfterMs;     // the reply's Retry-After
};

// The host's state after `a`, at `now`; a pause is capped at `retryAfterMaxMs`.
HostHealth after_attempt(HostHealth h, const HostAttempt& a, HostHealth::Clock::time_point now, int retryAfterMaxMs);

bool host_down(const HostHealth& h);

// Until when a new attempt to the host waits; none when it need not.
std::optional<HostHealth::Clock::time_point> host_paused(const HostHealth& h, HostHealth::Clock::time_point now);

// The hosts of one job, by origin ("https://host:port"). Any thread.
class HostBook {
public:
    void note(const std::string& origin, const HostAttempt& a, HostHealth::Clock::time_point now, int retryAfterMaxMs);
    HostHealth of(const std::string& origin) const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, HostHealth> m_hosts;
};
