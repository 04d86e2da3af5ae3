// A link with a fixed delay between two network namespaces, for the
// benchmark's cases behind a real round trip. One tun device in the namespace
// this runs in, one in the peer namespace; every IP packet read from one is
// written to the other after the delay, one thread per direction. The
// kernels' TCP on both sides is left alone: connection set-up, slow start and
// loss recovery happen as on a real link. There is no rate limit; the link
// carries what this process can forward.
//
//   pixlovec_delay_line [--delay-ms 10] [--max-queue 8192] [--seconds 3600]
//                       HERE_IF PEER_NETNS PEER_IF
//
// Runs until SIGTERM or SIGINT, or at most --seconds. A packet arriving at a
// full queue is dropped and counted. The counts go to stderr at the end.

#include "delay_queue.h"
#include "tun_device.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = DelayQueue::Clock;

struct Direction {
    const char* name;
    int in;
    int out;
    DelayQueue queue;
    unsigned long long packets = 0;
    unsigned long long bytes = 0;
    unsigned long long dropped = 0;
    unsigned long long writeErrors = 0;
    std::size_t deepest = 0;
    bool failed = false;

    Direction(const char* n, int from, int to, std::size_t capacity) : name(n), in(from), out(to), queue(capacity) {}
};

std::atomic<bool> stopping {false};

timespec to_timespec(Clock::duration d)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void forward(Direction& d, Clock::duration delay)
{
    // The link is not one of the programs measured: it should keep its
    // delay however busy the machine is with them (or with anything else).
    // Real-time priority where allowed; the thread sleeps in ppoll between
    // packets, so it takes no more than the traffic asks for.
    const sched_param realtime {10};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) != 0)
        std::fprintf(stderr, "delay line %s: no real-time priority, the delay may stretch under load\n", d.name);
    // The default 50 µs of timer slack would add jitter to every packet.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    unsigned char buffer[65536];
    // The poll wakes at least this often, to see a stop request.
    const Clock::duration idle = std::chrono::milliseconds(100);
    while (!stopping.load(std::memory_order_relaxed)) {
        Clock::duration wait = idle;
        if (!d.queue.empty())
            wait = std::max(Clock::duration::zero(), std::min(idle, d.queue.frontDue() - Clock::now()));
        pollfd p {d.in, POLLIN, 0};
        const timespec ts = to_timespec(wait);
        if (::ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // The device is gone: at real-time priority, polling it again
            // at once would take a whole core.
            d.failed = true;
            break;
        }
        if (p.revents & POLLIN) {
            // A bounded batch, so that due packets are not held back by a
            // steady stream of new ones.
            for (int i = 0; i < 64; ++i) {
                const ssize_t n = ::read(d.in, buffer, sizeof buffer);
                if (n < 0 && errno != EAGAIN)
                    d.failed = true;
                if (n <= 0)
                    break;
                if (!d.queue.push(Clock::now() + delay, buffer, static_cast<std::size_t>(n)))
                    ++d.dropped;
                d.deepest = std::max(d.deepest, d.queue.size());
            }
        }
        const Clock::time_point now = Clock::now();
        while (!d.queue.empty() && d.queue.frontDue() <= now) {
            if (::write(d.out, d.queue.frontData(), d.queue.frontLen()) < 0) {
                ++d.writeErrors;
            } else {
                ++d.packets;
                d.bytes += d.queue.frontLen();
            }
            d.queue.pop();
        }
        if (d.failed)
            break;
    }
    if (d.failed)
        stopping = true;
}

int usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s [--delay-ms MS] [--max-queue PACKETS] [--seconds S] HERE_IF PEER_NETNS PEER_IF\n", self);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    double delayMs = 10;
    long maxQueue = 8192;
    long seconds = 3600;
    static const option options[] = {
        {"delay-ms", required_argument, nullptr, 'd'},
        {"max-queue", required_argument, nullptr, 'q'},
        {"seconds", required_argument, nullptr, 's'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = ::getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (c == 'd')
            delayMs = std::atof(optarg);
        else if (c == 'q')
            maxQueue = std::atol(optarg);
        else if (c == 's')
            seconds = std::atol(optarg);
        else
            return usage(argv[0]);
    }
    if (argc - optind != 3 || delayMs < 0 || maxQueue < 1 || seconds < 1)
        return usage(argv[0]);

    std::string error;
    const int here = open_tun(argv[optind], error);
    const int peer = here < 0 ? -1 : open_tun_in(argv[optind + 1], argv[optind + 2], error);
    if (here < 0 || peer < 0) {
        std::fprintf(stderr, "delay line: %s\n", error.c_str());
        return 1;
    }

    // Only this thread takes the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(delayMs));
    Direction out("out", here, peer, static_cast<std::size_t>(maxQueue));
    Direction back("back", peer, here, static_cast<std::size_t>(maxQueue));
    std::thread a(forward, std::ref(out), delay);
    std::thread b(forward, std::ref(back), delay);

    // A signal, the run time, or a direction whose device went away.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    const timespec tick {0, 100'000'000};
    int sig = -1;
    while (sig < 0 && !stopping && Clock::now() < end)
        sig = ::sigtimedwait(&stopSignals, nullptr, &tick);
    const bool deviceLost = stopping;
    stopping = true;
    a.join();
    b.join();

    std::fprintf(stderr, "delay line: stopped by %s\n",
                 sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : deviceLost ? "a tun device gone" : "its run time");
    for (const Direction* d : {&out, &back})
        std::fprintf(stderr, "delay line %s: %llu packets, %llu bytes, %llu dropped at a full queue, deepest %zu, %llu write errors\n",
                     d->name, d->packets, d->bytes, d->dropped, d->deepest, d->writeErrors);
    ::close(here);
    ::close(peer);
    return deviceLost ? 1 : 0;
}
