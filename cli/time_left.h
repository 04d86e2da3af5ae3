#pragma once
// "zbývá": the time a job still needs, from what is still to come (the
// images not yet begun and the bytes still missing of those in flight, as
// the job's thousandths count them) at the rate of the last few seconds.
// Near the end it never goes up: a last large image makes the rate fall,
// and a figure that climbs while the job is nearly done tells nothing.

#include <QtGlobal>

#include <optional>
#include <span>

// What the job had done at one moment.
struct ProgressSample {
    qint64 ms = 0;         // since the job began
    qint64 permille = 0;   // thousandths of the job, the images in flight counting for their part
    qint64 done = 0;       // images ended
};

// At `atMs`, `seconds` were left.
struct TimeLeft {
    qint64 atMs = 0;
    qint64 seconds = 0;

    bool operator==(const TimeLeft&) const = default;
};

// The seconds to show at `nowMs`: counted down since, never below one.
qint64 seconds_at(const TimeLeft& left, qint64 nowMs);

// The last few seconds of samples the rate is taken over.
constexpr qint64 kRateWindowMs = 5000;

// `history`: samples in time order, the last one now; those older than the
// window are not needed. `shown`: what was worked out before, if anything.
// None while too little is known to say.
std::optional<TimeLeft> time_left(std::span<const ProgressSample> history, qint64 total,
                                  std::optional<TimeLeft> shown);
