#include "net/early_request.h"

#include "net/http_get_thread.h"

#include <algorithm>

bool next_due(const PaceFigures& f)
{
    if (!f.gotHeader)
        return f.requestSent && f.last && f.last->bodyUs < f.last->roundTripUs;
    // Not on a redirect, an error page or a failure to come.
    if (!f.success)
        return false;
    // Streams of one connection: the next request shares the link with this
    // body. (Not for a page, which fails.)
    if (f.http2)
        return !f.page;
    if (!f.accepted || !f.knownLength)
        return false;
    const qint64 left = f.length - f.wire;
    if (left <= 0)
        return true;
    if (f.wire <= 0)
        return false;
    // All that came so far may have come at once: at least a microsecond.
    const int64_t elapsedUs = std::max<int64_t>(1, f.sinceFirstByteUs);
    // left / rate < round trip, with rate = wire / elapsed.
    return double(left) * double(elapsedUs) < double(f.roundTripUs) * double(f.wire);
}

namespace {

bool prevRunning(const THTTPGetThread& t)
{
    const auto prev = t.link.prev.lock();
    return prev && !prev->Completed();
}

bool failedEnd(const THTTPGetThread& t)
{
    return !t.Succeeded() || t.Terminated();
}

} // namespace

void EarlyChain::submitted(const std::shared_ptr<THTTPGetThread>& t, const std::shared_ptr<THTTPGetThread>& after)
{
    if (!after || after->link.dropped())
        m_start(t);   // dropped with it: it ends at once
    else if (!after->link.parked() && (!after->Completed() || prevRunning(*after)))
        after->link.next = t;
    else
        goOn(t, *after, after->link.parked() || !after->Succeeded());
}

bool EarlyChain::startIfDue(const std::shared_ptr<THTTPGetThread>& t, std::chrono::steady_clock::time_point now)
{
    if (!t->link.next || prevRunning(*t) || t->link.prevFailed || !next_due(t->Figures(now)))
        return false;
    auto next = std::move(t->link.next);
    next->link.prev = t;
    next->link.prevPace = t->link.lastPace();
    t->link.follower = next;
    m_start(next);
    return true;
}

bool EarlyChain::parkOrStart(const std::shared_ptr<THTTPGetThread>& t, bool afterFailure)
{
    // Whether the series goes on past a failed image is the owner's to say.
    // A cancelled one, or one its owner took over meanwhile, starts (and
    // ends at once if cancelled).
    if (afterFailure && !t->Terminated() && t->link.park())
        return true;
    m_start(t);
    return false;
}

bool EarlyChain::goOn(const std::shared_ptr<THTTPGetThread>& next, const THTTPGetThread& prev, bool failed)
{
    next->link.prevPace = prev.link.lastPace();
    return parkOrStart(next, failed);
}

void EarlyChain::releaseNext(const std::shared_ptr<THTTPGetThread>& t, bool failed)
{
    // Those behind a parked one are parked too: none may run before the one
    // ahead of it.
    for (std::shared_ptr<THTTPGetThread> prev = t, next = std::move(t->link.next); next && goOn(next, *prev, failed);
         prev = next, next = std::move(next->link.next)) {
    }
    auto f = std::move(t->link.follower);
    if (!f)
        return;
    // Started beside it before its pace was known: it is now. One that has
    // ended already lets its own next go only now, so that never more than
    // one image runs ahead of the oldest one still running.
    f->link.prevPace = t->link.lastPace();
    if (f->Completed())
        releaseNext(f, failed || failedEnd(*f));
    else if (failed)
        f->link.prevFailed = true;
}

void EarlyChain::ended(const std::shared_ptr<THTTPGetThread>& t)
{
    // Started early and ended before the one ahead of it: that one's end
    // releases what follows.
    if (!prevRunning(*t))
        releaseNext(t, failedEnd(*t) || t->link.prevFailed);
}

void EarlyChain::cancelled(const std::shared_ptr<THTTPGetThread>& t)
{
    releaseNext(t, true);
}
