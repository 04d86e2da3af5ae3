// What the engine knows of each https server: until its first connection
// tells whether it multiplexes, one transfer goes ahead and the others wait.

#include "net/transfer_engine_state.h"

using namespace std::chrono;
using Clock = steady_clock;

void TransferEngine::State::settleOrigins()
{
    for (auto& [key, o] : origins) {
        if (o.probe && o.probe->GotHeader()) {
            settle(o.probe, false);
        } else if (o.probe && !o.connected && o.probe->Connected()) {
            // Its connection is made and its protocol agreed: the others join
            // it as streams, or open their own over HTTP/1.1.
            o.connected = true;
            release(o);
        }
        // A transfer cancelled while it waits for the probe ends now.
        for (auto it = o.held.begin(); it != o.held.end();) {
            if ((*it)->Terminated()) {
                auto t = std::move(*it);
                it = o.held.erase(it);
                cancelled(t);
            } else {
                ++it;
            }
        }
    }
}

void TransferEngine::State::release(Origin& o)
{
    auto held = std::move(o.held);
    o.held.clear();
    for (auto& t : held)
        start(t);
}

void TransferEngine::State::settle(THTTPGetThread* t, bool failed)
{
    // The probe has its answer, or has ended without one. `failed`: its
    // attempt reached no server (refused, no handshake, timed out), so the
    // held ones, which would have gone to the same server, fail with it now
    // instead of each taking the probe's place and its wait in turn.
    auto it = origins.find(t->Origin());
    if (it == origins.end() || it->second.probe != t)
        return;
    Origin& o = it->second;
    o.probe = nullptr;
    o.connected = false;
    if (t->GotHeader())
        o.mux = t->Http2() ? Origin::Yes : Origin::No;
    if (!failed || t->GotHeader() || t->Terminated()) {
        release(o);
        return;
    }
    auto held = std::move(o.held);
    o.held.clear();
    const FailureReason why = t->Reason();
    for (auto& h : held)
        follow(h, h->FailAlong(why, t->LastTransient()));
}

bool TransferEngine::State::joinOrigin(const std::shared_ptr<THTTPGetThread>& t, bool& pipewait, Origin*& origin)
{
    Origin& o = origins[t->Origin()];
    origin = &o;
    if (o.active == 0 && !o.probe && Clock::now() - o.idleSince > seconds(2))
        o.mux = Origin::Unknown;
    if (o.mux == Origin::Unknown) {
        if (o.probe && o.probe != t.get() && !o.connected) {
            o.held.push_back(t);
            return false;
        }
        if (!o.probe || o.probe == t.get()) {
            o.probe = t.get();
            o.connected = false;
        }
    }
    pipewait = o.mux != Origin::No;
    return true;
}
