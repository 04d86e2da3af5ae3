#pragma once
// The one thread of the process that runs every transfer: one libcurl multi
// handle, so that connections, TLS sessions, resolved names and the parsed CA
// store outlive each image, and several transfers share one loop.

#include <curl/curl.h>

#include <memory>

class THTTPGetThread;

class TransferEngine {
public:
    // Starts the thread on first use; throws std::system_error when it
    // cannot be created, std::runtime_error when libcurl cannot be set up.
    static TransferEngine& instance();

    // Runs the transfer; its events reach the main thread queued. Never blocks
    // on the network.
    void submit(std::shared_ptr<THTTPGetThread> transfer);
    // Runs `transfer` once `after` is about to end or has ended: the next
    // image of a series, asked for a round trip early.
    void submitAfter(std::shared_ptr<THTTPGetThread> transfer, std::shared_ptr<THTTPGetThread> after);
    // Makes the thread look at its transfers now (one was cancelled).
    void wake();
    // At most `n` connections to one host at once, for the transfers submitted
    // from now on (0: no limit).
    void setMaxHostConnections(long n);
    // A job's share handle that no transfer uses any more; cleaned up on the
    // engine's thread.
    void retire(CURLSH* share);

    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

private:
    TransferEngine();
    struct State;
    void loop();

    std::unique_ptr<State> d;
};
