#pragma once
// What a transfer hands from the engine thread to the main thread under its
// lock: the temporary file its body goes to (its path while it has a name,
// its descriptor, which holds the file's lock) and why the transfer failed.
// The main thread takes them after the completion arrived, or takes the path
// at any time to remove the file at once.

#include "job/failure_reason.h"

#include <mutex>
#include <string>

class TransferHandOver {
public:
    TransferHandOver() = default;
    // Closes a descriptor nobody took.
    ~TransferHandOver();
    TransferHandOver(const TransferHandOver&) = delete;
    TransferHandOver& operator=(const TransferHandOver&) = delete;

    // Engine thread: the file the body is written to now.
    void setTemp(int fd, std::string path);
    // Engine thread, while its attempt runs: the descriptor, read without the
    // lock, as only this thread sets it and the main thread takes it only
    // after the completion.
    int fd() const { return m_fd; }
    // The body, waiting to be moved over the target; the descriptor still
    // holds the lock and is closed by the caller after the rename.
    std::string takePath();
    int takeFd();
    // Removes the file's name, if it has one, now.
    void discard();
    // Removes the file and closes its descriptor.
    void drop();

    // The first reason stays.
    void fail(FailureReason why);
    // Another reason in place of any before.
    void replaceReason(FailureReason why);
    FailureReason reason() const;

private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::string m_tempPath;
    FailureReason m_reason;
};
