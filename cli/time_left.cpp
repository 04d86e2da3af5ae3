#include "cli/time_left.h"

#include <algorithm>
#include <cmath>

namespace {

// Less than a second of history gives a rate that jumps about.
constexpr qint64 kLeastSpanMs = 1000;

// Nearly done: one image or a tenth of the job left.
bool nearly_done(const ProgressSample& now, qint64 total)
{
    return total - now.done <= 1 || now.permille >= 900;
}

} // namespace

std::optional<TimeLeft> time_left(std::span<const ProgressSample> history, qint64 total,
                                  std::optional<TimeLeft> shown)
{
    if (history.empty())
        return std::nullopt;
    const ProgressSample& now = history.back();
    if (total <= 0 || now.done >= total)
        return std::nullopt;
    // The oldest sample still inside the window.
    auto from = std::find_if(history.begin(), history.end(),
                             [&](const ProgressSample& s) { return now.ms - s.ms <= kRateWindowMs; });
    const qint64 span = now.ms - from->ms;
    std::optional<qint64> seconds;
    if (span >= kLeastSpanMs && now.permille > from->permille) {
        const double perSecond = double(now.permille - from->permille) * 1000.0 / double(span);
        seconds = qint64(std::ceil(double(1000 - std::min<qint64>(now.permille, 1000)) / perSecond));
    }
    // Nearly done, what was shown goes on counting down rather than climb.
    if (shown && nearly_done(now, total) && (!seconds || *seconds > seconds_at(*shown, now.ms)))
        return shown;
    if (!seconds)
        return std::nullopt;
    return TimeLeft{now.ms, std::max<qint64>(*seconds, 1)};
}

qint64 seconds_at(const TimeLeft& left, qint64 nowMs)
{
    return std::max<qint64>(1, left.seconds - (nowMs - left.atMs) / 1000);
}
