#pragma once
// Asking for the next image early, all of it in one place: the rule that says
// when the next request is due (a pure function of the running transfer's
// pace), the links between an image and the ones asked for after it, and what
// the engine does with them as transfers run and end.
//
// One at a time, never idle: the next image is asked for when the rest of the
// current one would take less than a round trip, so that its answer starts as
// the current body ends. Never more than one image runs ahead of the oldest
// one still running; an image whose predecessor failed is parked until its
// owner says whether the series goes on.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class THTTPGetThread;

// How an image came.
struct Pace {
    int64_t roundTripUs = 0;   // request sent to the first byte
    int64_t bodyUs = 0;        // first byte to the last
};

// What the rule judges by, of the transfer that runs now.
struct PaceFigures {
    bool requestSent = false;      // its request is out
    bool gotHeader = false;        // its answer has begun
    std::optional<Pace> last;      // how the image before it came
    bool success = false;          // a 2xx answer that is not refused
    bool http2 = false;
    bool page = false;             // its type is a web page
    bool accepted = false;         // its body is being saved
    bool knownLength = false;      // a Content-Length, not chunked
    qint64 length = -1;
    qint64 wire = 0;               // body bytes received
    int64_t sinceFirstByteUs = 0;
    int64_t roundTripUs = 0;       // of this answer
};

// Whether the next image's request is due now. Before this answer, the image
// before stands for it: when its body took less than its round trip, the next
// is asked for as soon as this request is out. Over HTTP/2 the next request
// is a stream of the same connection and costs nothing to send.
bool next_due(const PaceFigures& f);

// A transfer's place in a chain of images asked for early. Engine thread,
// except the gate, which the owner's thread sets too.
struct EarlyLink {
    std::shared_ptr<THTTPGetThread> next;       // asked for after it, not yet started
    std::weak_ptr<THTTPGetThread> prev;         // started early beside this one
    std::shared_ptr<THTTPGetThread> follower;   // the one started early beside it
    bool prevFailed = false;                    // the one ahead of it failed while it ran
    std::optional<Pace> pace;                   // its own, once its body is complete
    std::optional<Pace> prevPace;               // of the image before it
    std::optional<Pace> lastPace() const { return pace ? pace : prevPace; }

    // 0 as usual, 1 parked, 2 dropped, 3 taken over by its owner.
    std::atomic<int> gate{0};
    // Parks a next image whose predecessor failed: false when its owner
    // dropped it first.
    bool park()
    {
        int usual = 0;
        return gate.compare_exchange_strong(usual, 1);
    }
    bool parked() const { return gate.load() == 1; }
    bool dropped() const { return gate.load() == 2; }
    // The owner takes it over: true when it was parked, so that the owner must
    // submit it; from then on it is never parked.
    bool adopt() { return gate.exchange(3) == 1; }
    // The owner lets go of it: true when it was parked (the engine never ends it).
    bool drop() { return gate.exchange(2) == 1; }
};

// The engine's side. Engine thread only.
class EarlyChain {
public:
    using Start = std::function<void(const std::shared_ptr<THTTPGetThread>&)>;
    explicit EarlyChain(Start start) : m_start(std::move(start)) {}

    // A submission: `t` goes once `after` is about to end or has ended (now
    // when there is none).
    void submitted(const std::shared_ptr<THTTPGetThread>& t, const std::shared_ptr<THTTPGetThread>& after);
    // A running transfer whose next may be due: started beside it when it
    // is. True when one started.
    bool startIfDue(const std::shared_ptr<THTTPGetThread>& t, std::chrono::steady_clock::time_point now);
    // `t` has ended, before its end is reported: what follows it goes on.
    void ended(const std::shared_ptr<THTTPGetThread>& t);
    // `t` was cancelled before it ran: what follows it is parked.
    void cancelled(const std::shared_ptr<THTTPGetThread>& t);

private:
    bool parkOrStart(const std::shared_ptr<THTTPGetThread>& t, bool afterFailure);
    bool goOn(const std::shared_ptr<THTTPGetThread>& next, const THTTPGetThread& prev, bool failed);
    void releaseNext(const std::shared_ptr<THTTPGetThread>& t, bool failed);

    Start m_start;
};
